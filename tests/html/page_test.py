#!/usr/bin/python3
"""The web page of the bundled sample in a real browser (headless Chromium).

Checks that the page loads without a console message, that a name in the
program leads to its entry, that a line number of an entry brings its line
into view, that an address ending in #L120 opens at line 120, and that a
narrow screen scrolls only the program's own box. Saves a screenshot of the
light and the dark scheme. A generated unit of 100,000 lines: reports how
long its page takes to load and checks that links far down land.

Usage: page_test.py KELDA SAMPLE SCREENSHOT_DIR

The README shows these screenshots from docs/: copy them there to refresh.
"""
import base64
import os
import time
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def start_browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--hide-scrollbars", "--force-device-scale-factor=1",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        # Chromium's sandbox refuses to run as root.
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def viewport(driver, width, height, mobile=False):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def in_view(driver, element):
    return driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "return r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;", element)


def top_in_view(driver, element):
    """For what may be taller than the window: its top is shown below the bar."""
    return driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "const bar = document.querySelector('nav').getBoundingClientRect();"
        "return r.top >= bar.bottom - 1 && r.top < window.innerHeight;", element)


def main():
    kelda, sample, shots, unit = (os.path.abspath(a) for a in sys.argv[1:5])
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("skipped: python3-selenium is not installed")
        return SKIP

    work = tempfile.mkdtemp(prefix="kelda-page-")
    try:
        source = os.path.join(work, "payroll.pas")
        shutil.copyfile(sample, source)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1703419200")
        subprocess.run([kelda, "--format=html", "--builtins", "--reserved", "--dialect=tp",
                        "-q", "payroll.pas"], cwd=work, env=env, check=True)
        subprocess.run([kelda, "--format=html", "--unreferenced", "-q", "-o", "unref.html",
                        "payroll.pas"], cwd=work, env=env, check=True)
        shutil.copyfile(unit, os.path.join(work, "stores.pp"))
        subprocess.run([kelda, "--format=html", "--resolve", "-q", "stores.pp"], cwd=work,
                       env=env, check=True)
        with open(os.path.join(work, "big.pp"), "w") as big:
            big.write(large_unit(BIG_UNIT_LINES))
        subprocess.run([kelda, "--format=html", "-q", "big.pp"], cwd=work, env=env, check=True)
        page = "file://" + os.path.join(work, "payroll.html")
        driver = start_browser(os.path.join(work, "profile"))
        try:
            failures = check(driver, page, "file://" + os.path.join(work, "unref.html"), shots,
                             "file://" + os.path.join(work, "stores.html"))
            failures += check_large(driver, "file://" + os.path.join(work, "big.html"))
            for failure in failures:
                print("FAILED:", failure)
            return 1 if failures else 0
        finally:
            driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(driver, page, unreferenced, shots, resolved):
    from selenium.webdriver.common.by import By

    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    viewport(driver, 1280, 800)
    driver.get(page)
    expect(driver.get_log("browser") == [], "the page loads without a console message")

    # A name in the program leads to its entry.
    name = driver.find_element(By.CSS_SELECTOR, '#L24 a[href="#n-EMPLOYEE"]')
    name.click()
    expect(driver.execute_script("return location.hash") == "#n-EMPLOYEE",
           "a click on a name sets the address to its entry")
    entry = driver.find_element(By.ID, "n-EMPLOYEE")
    expect(in_view(driver, entry), "a click on a name brings its entry into view")

    # A line number of the entry brings that line into view.
    target = entry.find_elements(By.CSS_SELECTOR, "a")[-1]
    line = target.get_attribute("hash")
    target.click()
    expect(driver.execute_script("return location.hash") == line,
           "a click on a line number sets the address to its line")
    expect(in_view(driver, driver.find_element(By.ID, line[1:])),
           "a click on a line number brings the line into view")

    # An address with a line opens there.
    driver.get(page + "#L120")
    line120 = driver.find_element(By.ID, "L120")
    expect(in_view(driver, line120), "#L120 opens at line 120")
    expect(driver.execute_script("return window.scrollY") > 0, "#L120 scrolls the page")

    # A link in the sticky bar lands its section's heading below the bar.
    driver.get(page)
    for link in driver.find_elements(By.CSS_SELECTOR, "nav a"):
        section = link.get_attribute("hash")
        link.click()
        gap = driver.execute_script(
            "const bar = document.querySelector('nav').getBoundingClientRect();"
            "const h = document.querySelector(arguments[0] + ' h2').getBoundingClientRect();"
            "return [h.top - bar.bottom, window.scrollY];", section)
        expect(gap[0] >= 0 and gap[1] > 0,
               f"the bar's link {section} shows its heading below the bar: {gap}")

    # In print the title, the counts and the program listing share page 1; each
    # list after it starts a page of its own.
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    driver.get(page)
    layout = driver.execute_script(
        "const q = s => document.querySelector(s), s = document.querySelectorAll('section');"
        "const box = e => e.getBoundingClientRect();"
        "return {title: box(q('h1')).bottom, counts: box(q('.counts')).top,"
        " countsHeight: box(q('.counts')).height, program: box(s[0]).top,"
        " programBreak: getComputedStyle(s[0]).breakBefore,"
        " listBreak: getComputedStyle(s[1]).breakBefore};")
    expect(layout["title"] <= layout["counts"] < layout["program"] and layout["countsHeight"] > 0,
           f"in print the counts follow the title, before the listing: {layout}")
    expect(layout["programBreak"] != "page" and layout["listBreak"] == "page",
           f"in print the listing starts on page 1 and each list on a page of its own: {layout}")
    pdf = driver.execute_cdp_cmd("Page.printToPDF", {"printBackground": False})
    first = base64.b64decode(pdf["data"])
    expect(first.startswith(b"%PDF"), "the page prints")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    # A narrow screen: the page itself never scrolls sideways; a long line
    # scrolls inside the program's box.
    viewport(driver, 390, 844, mobile=True)
    driver.get(page + "#variables")
    widths = driver.execute_script(
        "const d = document.documentElement, p = document.querySelector('.src');"
        "return [d.scrollWidth, d.clientWidth, p.scrollWidth, p.clientWidth];")
    expect(widths[0] <= widths[1], f"no sideways scrolling of the page on a phone: {widths}")
    expect(widths[2] > widths[3], f"the program scrolls inside its own box: {widths}")
    expect(driver.get_log("browser") == [], "no console message after navigating")

    # With --unreferenced some names have no entry: the page's script turns
    # their links into plain names, and every link left leads somewhere.
    driver.get(unreferenced)
    dangling = driver.execute_script(
        "return [...document.querySelectorAll('a[href^=\"#\"]')]"
        ".filter(a => !document.getElementById(a.hash.slice(1))).length")
    expect(dangling == 0, f"no link without its target on an --unreferenced page: {dangling}")
    expect(driver.find_elements(By.CSS_SELECTOR, "pre span.v"), "unlinked names keep their class")
    expect(driver.get_log("browser") == [], "the --unreferenced page runs its script cleanly")

    # With resolved names a use leads to its declaration, and the declaration
    # to its entry, which lists the use's line; the hover names the thing.
    viewport(driver, 1280, 800)
    driver.get(resolved)
    use = driver.find_element(By.CSS_SELECTOR, '#L41 a[title="field TStore.FName"]')
    target = use.get_attribute("hash")
    use.click()
    expect(driver.execute_script("return location.hash") == target,
           "a click on a resolved name sets the address to its declaration")
    declaration = driver.find_element(By.ID, target[1:])
    expect(in_view(driver, declaration), "a click on a resolved name brings its declaration into view")
    expect(declaration.get_attribute("title") == "field TStore.FName",
           "the declaration is the same field")
    expect(driver.execute_script("return arguments[0].closest('.l').id", declaration) == "L13",
           "the field's declaration is on its line")
    entry_hash = declaration.get_attribute("hash")
    declaration.click()
    expect(driver.execute_script("return location.hash") == entry_hash,
           "a click on a declaration sets the address to its entry")
    entry = driver.find_element(By.ID, entry_hash[1:])
    expect(in_view(driver, entry), "a click on a declaration brings its entry into view")
    expect(entry.find_elements(By.CSS_SELECTOR, 'a[href="#L41"]'),
           "the entry lists the line of the use")
    dangling = driver.execute_script(
        "return [...document.querySelectorAll('a[href^=\"#\"]')]"
        ".filter(a => !document.getElementById(a.hash.slice(1))).length")
    expect(dangling == 0, f"no link without its target on a resolved page: {dangling}")
    expect(driver.get_log("browser") == [], "the resolved page loads without a console message")

    # One screenshot of each scheme, of the same view.
    os.makedirs(shots, exist_ok=True)
    viewport(driver, 1280, 800)
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        driver.get(page)
        dark = driver.execute_script(
            "return matchMedia('(prefers-color-scheme: dark)').matches")
        expect(dark == (scheme == "dark"), f"the {scheme} scheme is in force")
        driver.save_screenshot(os.path.join(shots, f"page-{scheme}.png"))

    return failures


BIG_UNIT_LINES = 100_000
# The slowest load that still counts as a pass. The target is 3 s; the test
# fails only far beyond it, where the page would be laid out whole again, so
# that a loaded machine cannot make it flake: the figure itself is printed.
LOAD_BOUND_SECONDS = 15.0


def large_unit(lines):
    """A unit of about `lines` lines in the shape of a generated API binding:
    many short routines, a few names used on almost every one of them."""
    text = ["unit big;", "", "interface", "", "implementation", ""]
    routine = 0
    while len(text) < lines - 2:
        routine += 1
        text += [f"procedure SetField{routine}(AIndex: Integer; const AValue: string);",
                 "var", "  i: Integer;",
                 "begin",
                 f"  {{ Field {routine} of the record; 'quoted' text stays in the comment. }}",
                 "  for i := 0 to AIndex do",
                 f"    WriteLn(AValue, i, 'field {routine}');",
                 "end;", ""]
    text += ["end.", ""]
    return "\n".join(text)


def check_large(driver, page):
    from selenium.webdriver.common.by import By

    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    viewport(driver, 1280, 800)
    # The browser's own clock for each load, and the best of three, so that a
    # moment of load on the machine does not become the figure.
    loads = []
    for _ in range(3):
        driver.get("about:blank")
        driver.get(page)
        loads.append(driver.execute_script(
            "return performance.getEntriesByType('navigation')[0].loadEventEnd") / 1000)
    best = min(loads)
    print(f"a page of {BIG_UNIT_LINES:,} lines loads in {best:.2f} s "
          f"(best of {', '.join(f'{t:.2f}' for t in loads)}; load average "
          f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} processors)")
    expect(best < LOAD_BOUND_SECONDS,
           f"the page of {BIG_UNIT_LINES:,} lines loads within {LOAD_BOUND_SECONDS} s: {loads}")

    # An address far down opens at its line: the heading of a routine near
    # the end (each routine's nine lines start at line 7).
    far = 7 + 9 * ((BIG_UNIT_LINES - 30) // 9)
    started = time.monotonic()
    driver.get(f"{page}#L{far}")
    line = driver.find_element(By.ID, f"L{far}")
    expect(in_view(driver, line), f"#L{far} opens at its line")
    print(f"#L{far} shown after {time.monotonic() - started:.2f} s")

    # A name there leads to its entry, and the entry's last line number back
    # to the last of its lines, near the end.
    line.find_element(By.CSS_SELECTOR, 'a[href="#n-AINDEX"]').click()
    entry = driver.find_element(By.ID, "n-AINDEX")
    expect(top_in_view(driver, entry), "a name far down brings its entry into view")
    last = entry.find_elements(By.CSS_SELECTOR, "a")[-1]
    hash_ = last.get_attribute("hash")
    last.click()
    expect(in_view(driver, driver.find_element(By.ID, hash_[1:])),
           f"the entry's last line number {hash_} brings that line into view")

    # The first reference of the most used name, from its entry at the end of
    # a long list, lands on the listing's first lines.
    driver.get(f"{page}#n-INTEGER")
    entry = driver.find_element(By.ID, "n-INTEGER")
    expect(top_in_view(driver, entry), "#n-INTEGER opens at its entry")
    first = entry.find_elements(By.CSS_SELECTOR, "a")[0]
    hash_ = first.get_attribute("hash")
    first.click()
    expect(in_view(driver, driver.find_element(By.ID, hash_[1:])),
           f"the entry's first line number {hash_} brings that line into view")
    expect(driver.get_log("browser") == [], "the large page loads without a console message")
    return failures


if __name__ == "__main__":
    sys.exit(main())
