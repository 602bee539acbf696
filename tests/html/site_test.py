#!/usr/bin/python3
"""The site of a whole run (--index --format=html -O DIR) in headless Chromium.

On a small tree: a click on a name in one file's page lands on its
declaration in another file's page, also through a directory whose name
needs escaping; the page leads to the index and back; the search box finds
a name as it is typed and its entry lists the lines. On a large tree
(generated at the scale of Free Pascal's sources, or the tree given): the
time the index takes to open and one search takes to answer, printed, not
judged, as they depend on the machine's load.

Usage: site_test.py KELDA SMALL_TREE [LARGE_TREE]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import SKIP, in_view, start_browser, viewport  # noqa: E402


def make_site(kelda, tree, site, cwd, more=()):
    os.makedirs(site, exist_ok=True)
    env = dict(os.environ, SOURCE_DATE_EPOCH="1703419200")
    subprocess.run([kelda, "--index", "--format=html", "-d", "fpc", "-q", "--no-warnings", "-j", "3",
                    *more, "-O", site,
                    tree], env=env, cwd=cwd, check=True)


# A variable on more lines of one file than an index entry shows before it
# leads to the file's page: declared on line 2, assigned on lines 4 to 131.
BUSY_LINES = 129


def write_busy(path):
    body = "\n".join(f"  Count := Count + {k};" for k in range(BUSY_LINES - 1))
    with open(path, "w") as out:
        out.write(f"program Busy;\nvar Count: Integer;\nbegin\n{body}\nend.\n")


def generate_tree(root, files=4900, names=92):
    """Units in directories of 50, each with its own names and a routine that
    the next unit calls: about as many files and names as Free Pascal's."""
    for i in range(files):
        directory = os.path.join(root, f"dir{i // 50:03d}")
        os.makedirs(directory, exist_ok=True)
        own = [f"Name{i}x{k}" for k in range(names)]
        lines = [f"unit U{i};", "interface", f"procedure Run{i};", "implementation",
                 f"procedure Run{i};", "var"]
        lines += [f"  {name}: Integer;" for name in own]
        lines.append("begin")
        lines += [f"  {name} := {k};" for k, name in enumerate(own)]
        if i > 0:
            lines.append(f"  Run{i - 1};")
        lines += ["end;", "end."]
        with open(os.path.join(directory, f"u{i}.pas"), "w") as out:
            out.write("\n".join(lines) + "\n")


def main():
    kelda, small = (os.path.abspath(a) for a in sys.argv[1:3])
    large = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("skipped: python3-selenium is not installed")
        return SKIP

    work = tempfile.mkdtemp(prefix="kelda-site-")
    try:
        tree = os.path.join(work, "tree")
        shutil.copytree(small, tree)
        make_site(kelda, "tree", os.path.join(work, "small"), work)
        os.makedirs(os.path.join(work, "busy"))
        write_busy(os.path.join(work, "busy", "busy.pas"))
        make_site(kelda, "busy", os.path.join(work, "resolved"), work, ["--resolve"])
        if large is None:
            large = os.path.join(work, "generated")
            generate_tree(large)
        make_site(kelda, large, os.path.join(work, "large"), work)
        driver = start_browser(os.path.join(work, "profile"))
        try:
            failures = check_small(driver, "file://" + os.path.join(work, "small"))
            failures += check_resolved(driver, "file://" + os.path.join(work, "resolved"))
            failures += measure(driver, "file://" + os.path.join(work, "large", "index.html"))
        finally:
            driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def check_small(driver, site):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    failures = []

    def entry_shown(key):
        # A name's lines come in a script loaded when the name is opened.
        WebDriverWait(driver, 30).until(
            lambda d: d.execute_script(f"return !!document.querySelector('#entry h3#n-{key}')"))

    def expect(condition, what):
        if not condition:
            failures.append(what)

    viewport(driver, 1280, 800)
    main_page = site + "/tree/app/main.html"
    # A name used in one file and declared in another leads to the other's
    # page, at the line of the declaration.
    for name, page, line in (("Area", "/tree/geo/shapes.html", "L5"),
                             ("Show", "/tree/my%20lib/fmt.html", "L5")):
        driver.get(main_page)
        expect(driver.get_log("browser") == [], "a file's page loads without a console message")
        link = driver.find_element(By.XPATH, f"//pre//a[text()='{name}']")
        link.click()
        expect(driver.execute_script("return location.pathname").endswith(page) and
               driver.execute_script("return location.hash") == "#" + line,
               f"a click on {name} opens {page}#{line}: {driver.current_url}")
        expect(in_view(driver, driver.find_element(By.ID, line)),
               f"the declaration of {name} is in view")
    # A name its own file declares keeps its link on the page.
    driver.get(main_page)
    twice = driver.find_element(By.XPATH, "//pre//a[text()='Twice']")
    expect(twice.get_attribute("hash") == "#n-TWICE", "a name declared in its own file stays there")

    # The page leads to the index, whose file tree leads back.
    driver.find_element(By.CSS_SELECTOR, "nav a[href$='index.html']").click()
    expect(driver.execute_script("return location.pathname").endswith("/index.html"),
           "the page's bar leads to the index")
    expect(driver.get_log("browser") == [], "the index loads without a console message")
    files = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#files a")]
    expect(len(files) == 3 and any(f.endswith("/tree/my%20lib/fmt.html") for f in files),
           f"the index lists every file's page: {files}")

    # The search box finds names as they are typed, in any letter case.
    box = driver.find_element(By.ID, "q")
    box.send_keys("ar")
    found = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "#found a")]
    expect(found == ["Area"], f"typing 'ar' finds Area: {found}")
    box.send_keys("X")
    expect(driver.find_elements(By.CSS_SELECTOR, "#found a") == [] and
           "No name" in driver.find_element(By.ID, "told").text, "typing 'arX' finds nothing")
    box.clear()
    box.send_keys("tot")
    driver.find_element(By.CSS_SELECTOR, "#found a").click()
    expect(driver.execute_script("return location.hash") == "#n-TOTAL",
           "a found name sets the address to its entry")
    entry_shown("TOTAL")
    lines = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#entry a.line")]
    expect(len(lines) == 4 and all("/tree/app/main.html#L" in href for href in lines),
           f"the entry links every line of Total: {lines}")
    driver.find_elements(By.CSS_SELECTOR, "#entry a.line")[-1].click()
    expect(driver.execute_script("return location.hash") == "#L16" and
           in_view(driver, driver.find_element(By.ID, "L16")), "a line of the entry opens there")

    # An entry of a page leads to the name in the index, opened there.
    driver.get(site + "/tree/geo/shapes.html#n-AREA")
    driver.find_element(By.CSS_SELECTOR, "#n-AREA a.name").click()
    entry_shown("AREA")
    shown = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "#entry li > a:first-child")]
    expect(sorted(shown) == ["tree/app/main.pas", "tree/geo/shapes.pp"],
           f"the index's entry of Area names both files: {shown}")
    expect(driver.get_log("browser") == [], "the index runs its script cleanly")
    return failures


def check_resolved(driver, site):
    """A resolved site's entry shows every line of a busy name: its pages
    number their entries, so there is no entry by the name to lead on to."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    driver.get(site + "/index.html")
    key = driver.execute_script(
        "const S = window.KELDA_NAMES; return S.keys[S.names.indexOf('Count')];")
    if not key:
        return ["the resolved index lists the variable Count"]
    driver.get(site + "/index.html#n-" + key)
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script(f"return !!document.querySelector('#entry h3#n-{key}')"))
    lines = driver.find_elements(By.CSS_SELECTOR, "#entry a.line")
    more = [a for a in driver.find_elements(By.CSS_SELECTOR, "#entry a") if "more" in a.text]
    failures = []
    if len(lines) != BUSY_LINES or more:
        failures.append(f"the resolved entry of Count shows {len(lines)} of its"
                        f" {BUSY_LINES} lines, {len(more)} 'more' links")
    for line in lines[-1:]:
        line.click()
        if not driver.execute_script("return location.hash").endswith(f"L{BUSY_LINES + 2}"):
            failures.append(f"the last line of the entry opens its line: {driver.current_url}")
    return failures


def measure(driver, index):
    from selenium.webdriver.common.by import By

    failures = []
    viewport(driver, 1280, 800)
    driver.get(index)
    opened = driver.execute_script(
        "const n = performance.getEntriesByType('navigation')[0]; return n.loadEventEnd;")
    names = driver.execute_script("return window.KELDA_NAMES.keys.length")
    box = driver.find_element(By.ID, "q")
    # A name typed letter by letter, as a user would: each letter's search,
    # from the input to the list laid out. The text is the start of the
    # middle name's key, so that it is there on any tree.
    took = driver.execute_script(
        "const q = arguments[0], keys = window.KELDA_NAMES.keys, times = [];"
        "const text = keys[keys.length >> 1].slice(0, 8).toLowerCase();"
        "for (let n = 1; n <= text.length; ++n) {"
        "  q.value = text.slice(0, n); const t = performance.now();"
        "  q.dispatchEvent(new Event('input'));"
        "  document.getElementById('found').getBoundingClientRect();"
        "  times.push(performance.now() - t); }"
        "return times;", box)
    found = len(driver.find_elements(By.CSS_SELECTOR, "#found li"))
    if names < 1 or found < 1:
        failures.append(f"the large index finds nothing: {names} names, {found} found")
    typed = driver.execute_script("return arguments[0].value", box)
    print(f"site figures: {names} names; the index opens in {opened:.0f} ms; typing"
          f" '{typed}', each letter's search answers in {min(took):.1f} to {max(took):.1f} ms"
          f" ({found} names shown at the end)")
    return failures


if __name__ == "__main__":
    sys.exit(main())
