/*
 * Builds a browsable cross-reference site for a whole run: an index page, a script with every
 * listed name, data scripts of up to a thousand names each, and the links that join the source
 * pages. SiteForm keeps a digest list for each scan as take is called; write then fixes which
 * scans have pages, gathers their digests and hands them to one SiteIndex. SiteIndex groups the
 * names by key, drops what the options leave out and sorts the rest, and linksOf answers the
 * pages' questions about other pages. A name's position in that sorted order is what ties the
 * names script to the data scripts, so both must come from the same SiteIndex.
 */
#include "report/site_index.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <unordered_set>

#include "report/cross_reference.h"
#include "report/display_text.h"
#include "report/html_page.h"
#include "report/run_index.h"
#include "symbols/symbol_key.h"
#include "system/file_error.h"
#include "system/listing_output.h"

namespace kelda {

namespace {

// The names script carries this number too, and the browser divides by it to find a name's data
// script: name 2345 is entry 345 of shard 2. Both sides read the one constant, so it can change
// without touching the script.
constexpr std::size_t NamesPerShard = 1000;
// The letters of the names' kinds in the names script: the lists' first, as
// a lexical index has only those, then as many as the resolved kinds need.
constexpr std::string_view KindLetters = "vrbkABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The order matters twice: the constructor takes a list's value minus one as the position here,
// and kindLetter gives the same position its letter, so position 0, "variable", is written as "v".
constexpr std::array<std::string_view, 4> ListKinds = {"variable", "routine", "builtin",
                                                       "reserved"};

// The minimum keeps the lookup inside KindLetters for any number of kinds. The result is one
// character because the names script packs the letters into a single string and reads them by
// position.
char kindLetter(std::size_t kind) {
  return KindLetters[std::min(kind, KindLetters.size() - 1)];
}

// The index's looks follow the pages'; it needs nothing from outside either.
constexpr std::string_view Style =
    R"(:root{color-scheme:light dark;--bg:#fff;--fg:#1f2328;--dim:#59636e;--box:#f6f8fa;--rule:#d1d9e0;--r:#0550ae;--mark:#fff3b0}
@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--dim:#9198a1;--box:#151b23;--rule:#3d444d;--r:#79c0ff;--mark:#4d3b00}}
*{box-sizing:border-box}
html{background:var(--bg)}
body{margin:0 auto;max-width:76rem;padding:0 1rem 2rem;color:var(--fg);background:var(--bg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
header{padding-top:1rem}
header p,.dim{margin:.2rem 0;color:var(--dim)}
h1{font-size:1.35rem;margin:0;overflow-wrap:anywhere}
h2{font-size:1.1rem;margin:1.4rem 0 .5rem}
h3{font-size:1rem;margin:1rem 0 .3rem;font-family:ui-monospace,"DejaVu Sans Mono",monospace}
nav{position:sticky;top:0;z-index:1;display:flex;gap:1.2rem;padding:.45rem 0;background:var(--bg);border-bottom:1px solid var(--rule)}
a{color:var(--r)}
section{scroll-margin-top:3rem}
input{font:inherit;width:100%;max-width:32rem;padding:.35rem .5rem;color:var(--fg);background:var(--box);border:1px solid var(--rule);border-radius:6px}
#letters{display:flex;flex-wrap:wrap;gap:.1rem .6rem;margin:.5rem 0;font-family:ui-monospace,monospace}
.x,.tree{list-style:none;margin:0;padding:0;font:13px/1.5 ui-monospace,"DejaVu Sans Mono",monospace}
.x li{padding:.15rem 0 .15rem 2ch;text-indent:-2ch;border-bottom:1px solid var(--rule);overflow-wrap:anywhere}
.x .kind{font:italic 12px system-ui,sans-serif;color:var(--dim);margin:0 .6ch}
.x li a.line{display:inline-block;min-width:5ch;text-align:right;text-indent:0}
.tree ul{list-style:none;margin:0;padding-left:2ch}
.tree summary{cursor:pointer}
#entry:target,#entry{scroll-margin-top:3rem}
@media print{nav,input,#letters{display:none}}
)";

// The names come from the data script beside the page; each name's lines
// from the data script of its shard, loaded by a script tag when the name is
// opened, which the file system serves as well as a server does.
constexpr std::string_view Script = R"JS(<script>
"use strict";
(()=>{
const S=window.KELDA_NAMES,q=document.getElementById("q"),found=document.getElementById("found"),
told=document.getElementById("told"),entry=document.getElementById("entry"),most=200,shards={},waiting={};
if(!S){told.textContent="The names could not be loaded.";return;}
const kinds=S.kinds;
const esc=t=>t.replace(/[&<>"]/g,c=>({"&":"&amp;","<":"&lt;",">":"&gt;",'"':"&quot;"})[c]);
// A name as its entry's id spells it: capitals, digits and "_" as they are,
// every other byte of its UTF-8 as "-" and two hex digits.
const anchorOf=t=>{let a="";for(const b of new TextEncoder().encode(t.replace(/[a-z]/g,c=>c.toUpperCase()))){
const c=String.fromCharCode(b);a+=/[A-Z0-9_]/.test(c)?c:"-"+b.toString(16).toUpperCase().padStart(2,"0");}return a;};
const lowerBound=p=>{let lo=0,hi=S.keys.length;while(lo<hi){const m=(lo+hi)>>1;if(S.keys[m]<p)lo=m+1;else hi=m;}return lo;};
const item=i=>'<li><a href="#n-'+S.keys[i]+'">'+esc(S.names[i])+'</a><span class="kind">'+kinds[S.lists[i]]+
'</span><span class="dim">'+S.lines[i]+(S.lines[i]==1?" line":" lines")+'</span></li>';
const show=(list,what)=>{found.innerHTML=list.map(item).join("");told.textContent=what;};
// Names that begin with the text first, then those that hold it.
const search=text=>{const p=anchorOf(text.trim());if(!p){show([],S.keys.length+" names");return;}
const list=[];for(let i=lowerBound(p);i<S.keys.length&&list.length<most&&S.keys[i].startsWith(p);++i)list.push(i);
const begin=list.length;if(list.length<most)for(let i=0;i<S.keys.length&&list.length<most;++i)if(S.keys[i].indexOf(p)>0)list.push(i);
show(list,(list.length==0?"No name holds ":list.length==most?"The first "+most+" names with ":list.length+(list.length==1?" name with ":" names with "))+text.trim()+
(begin<list.length&&begin>0?" ("+begin+" begin with it)":""));};
const byInitial=letter=>{const list=[];for(let i=lowerBound(letter);i<S.keys.length&&S.keys[i].startsWith(letter);++i)list.push(i);
found.innerHTML=list.map(item).join("");told.textContent=list.length+" names beginning with "+letter;};
let letters="";for(const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ_")letters+='<a href="#names" data-l="'+c+'">'+c+'</a>';
document.getElementById("letters").innerHTML=letters;
document.getElementById("letters").addEventListener("click",e=>{const l=e.target.dataset&&e.target.dataset.l;if(l){e.preventDefault();q.value="";byInitial(l);}});
q.addEventListener("input",()=>search(q.value));
// One name's files, each with its lines; a file's lines past the first
// hundred are on its own page's entry, where its pages have one by the name's
// key (resolved pages number their entries, so all lines are shown here).
const render=i=>{const d=shards[Math.floor(i/S.shard)][i%S.shard];let h='<h3 id="n-'+S.keys[i]+'">'+esc(S.names[i])+
'<span class="kind">'+kinds[S.lists[i]]+'</span></h3><ul class="x">';
for(let at=0;at<d.length;){const f=d[at],n=d[at+1],page=S.files[f].page;at+=2;h+='<li><a href="'+page+'">'+esc(S.files[f].path)+'</a>';
for(let k=0;k<n;++k){if(k==100&&S.capped){h+=' <a href="'+page+'#n-'+S.keys[i]+'">and '+(n-100)+' more</a>';break;}
h+=' <a class="line" href="'+page+'#'+(S.files[f].id||"")+'L'+d[at+k]+'">'+d[at+k]+'</a>';}at+=n;h+='</li>';}
entry.innerHTML=h+'</ul>';entry.scrollIntoView();};
window.KELDA_SHARD=(n,data)=>{shards[n]=data;const w=waiting[n];delete waiting[n];if(w!==undefined)render(w);};
const open=()=>{const m=/^#n-(.+)$/.exec(location.hash);if(!m)return;const key=m[1],i=lowerBound(key);
if(S.keys[i]!==key){entry.innerHTML='<p class="dim">No name '+esc(key)+' in this index.</p>';return;}
const n=Math.floor(i/S.shard);if(shards[n]){render(i);return;}const was=n in waiting;waiting[n]=i;
if(!was){const s=document.createElement("script");s.src="index-data/"+n+".js";
s.onerror=()=>{entry.innerHTML='<p class="dim">The lines of this name could not be loaded.</p>';};document.body.appendChild(s);}};
window.addEventListener("hashchange",open);
show([],S.keys.length+" names in "+S.sources+(S.sources==1?" file":" files"));open();
})();
</script>
)JS";

void appendNumber(std::string& out, std::size_t number) {
  out += std::to_string(number);
}

// One spelling for every path of a file: through its links, and what is
// not there lexically.
std::string canonicalPath(std::string_view path) {
  // The error_code overloads make a path that cannot be resolved come back as an empty or partial
  // result instead of throwing. Both the table of files and the lookups in linksOf pass through
  // here, so a relative spelling and an absolute one of the same file meet in one key.
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  return std::filesystem::weakly_canonical(absolute, failure).lexically_normal().string();
}

// "../" once per directory of the page's path.
std::string upFrom(std::string_view pagePath) {
  // A page "src/io/a.html" gives "../../" and a page in the top directory gives an empty string,
  // so a link is made by putting this before an address counted from the site's root.
  std::string up;
  for (const char c : pagePath) {
    if (c == '/') up += "../";
  }
  return up;
}

// The files as a tree of directories, each level in name order.
struct TreeNode {
  // The map sorts the directories by itself; the files beside it stay in the order they were
  // added. Each file's number is its position in the SiteIndex's lists, which writeTree uses to
  // find its page.
  std::map<std::string, TreeNode> directories;
  std::vector<std::pair<std::string, std::size_t>> files;  // last component, file
};

// Calls itself for each directory, writing directories before files at every level. Only the
// details elements at depth 0 start open, so a deep tree first shows its top two levels.
void writeTree(std::string& out, const TreeNode& node, const std::vector<std::string>& pages,
               int depth) {
  out += depth == 0 ? "<ul class=\"tree\">\n" : "<ul>\n";
  for (const auto& [name, child] : node.directories) {
    out += depth == 0 ? "<li><details open><summary>" : "<li><details><summary>";
    appendPageText(out, name);
    out += "/</summary>\n";
    writeTree(out, child, pages, depth + 1);
    out += "</details></li>\n";
  }
  for (const auto& [name, file] : node.files) {
    out += "<li><a href=\"";
    // siteAddress leaves only letters, digits, "-", ".", "_", "~", "/" and "%", so the address
    // needs no further escaping inside the attribute, unlike the name after it.
    out += siteAddress(pages[file]);
    out += "\">";
    appendPageText(out, name);
    out += "</a></li>\n";
  }
  out += "</ul>\n";
}

std::string failureText(const FileError& error) {
  return error.path + ": cannot " + std::string(operationVerb(error.operation)) + ": " +
         error.reason;
}

// One of the site's own scripts, replaced whole or not at all.
bool writeScript(const std::filesystem::path& path, SitePages& run,
                 const std::function<void(ListingSink&)>& write) {
  // Failures are told to the run here, with the path and the reason, so a caller needs the result
  // only to decide whether to go on.
  FileError failure;
  std::unique_ptr<ByteOutput> output =
      openListingPath(path.string(), -1, ListingLinks::Replace, failure);
  if (!output) {
    run.tell(failureText(failure));
    return false;
  }
  ListingSink sink(*output, LineEnds::Lf);
  write(sink);
  // The callback returns nothing, so whether its text was written is learned from finish, which
  // has to come after the callback and before success is reported.
  if (!sink.finish()) {
    run.tell(failureText(sink.error()));
    return false;
  }
  return true;
}

// Keeps each file's digest; once all are in, has the pages written with
// their links, then writes the index and its scripts.
class SiteForm final : public WholeRunForm {
 public:
  // Both vectors get their full size at once, a slot for each file of the run, so take can store
  // by index in whatever order the scans arrive and never makes the vectors grow.
  explicit SiteForm(const WholeRunSetting& setting)
      : setting_(setting), digests_(setting.files), taken_(setting.files, 0) {}

  // Stores the scan's digests split by file, the source at position 0 and its include files after
  // it. The empty return means the form has no text for a single file; all its output comes from
  // write.
  std::string take(std::size_t index, const ScannedFile& file) override {
    digests_[index] = digestsByFile(
        file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded), file.map,
        index, file.lastPosition);
    // Resolved, the index lists the entities, as the text index does.
    if (file.resolved.resolution != nullptr) {
      // This has to come before the include files' names are claimed below, so that what is shared
      // between scans is the resolved entities and not the plain names they replace.
      resolvedDigests(digests_[index], file.resolved, file.entries.table(), setting_.options);
    }
    // An include file's names are held once for all the scans that give the
    // same; the scan keeps the file's place without them.
    for (std::size_t f = 1; f < digests_[index].size(); ++f) {
      FileDigest& digest = digests_[index][f];
      included_.claim(digest.path, index, static_cast<FileNumber>(f), std::move(digest.names));
      // Whatever claim did with the names it was given, the slot is left empty, and write fills it
      // again for just one of the scans that gave the same names.
      digest.names.clear();
    }
    // A file whose scan never arrives keeps its 0, and write leaves it out of the page plan.
    taken_[index] = 1;
    return {};
  }

  // The order is fixed by what each step needs: the page names first, then the digests of the
  // scans that have one, then the SiteIndex, the pages with its links, and last the index page and
  // its scripts. The digests are moved out on the way, so this can run only once for a form.
  void write(ListingSink& sink) override {
    SitePages& run = *setting_.sitePages;
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < taken_.size(); ++i) {
      if (taken_[i] != 0) taken.push_back(i);
    }
    // planned[k] answers for taken[k], not for scan k. An empty name means that the scan has no
    // page, and its files then stay out of the index altogether.
    const std::vector<std::string> planned = run.plan(taken);
    // Each scan's files: its source on its page, its include files where
    // that page shows them.
    std::vector<FileDigest> files;
    std::vector<std::string> shown;
    std::vector<std::size_t> scans;
    // Indexed by scan number, unlike planned, because a digest knows its scan and not its position
    // among those taken.
    std::vector<std::string> pageOfScan(digests_.size());
    // An include file's names go to the first scan with a page that gave them.
    const auto givers = included_.byGiver(digests_.size());
    std::unordered_set<const Included::Held*> placed;
    for (std::size_t k = 0; k < taken.size(); ++k) {
      if (planned[k].empty()) continue;
      pageOfScan[taken[k]] = planned[k];
      scans.push_back(taken[k]);
      for (const auto& [number, part] : givers[taken[k]]) {
        // insert succeeds only the first time a shared part is met, so its names are moved out
        // once. If scans 0, 1 and 2 gave the same names for a header and scan 0 has no page, they
        // go to scan 1, and scan 2's digest of that header stays empty. Otherwise every occurrence
        // would be counted again for each scan.
        if (placed.insert(part).second) digests_[taken[k]][number].names = std::move(part->key);
      }
      for (FileDigest& digest : digests_[taken[k]]) {
        shown.push_back(pathFromDirectory(digest.path, setting_.workingDirectory));
        files.push_back(std::move(digest));
      }
    }
    // Merging can change which entries the lists hold, so pages and sourceOf are filled from the
    // lists as they stand after this call.
    mergeSamePaths(files, shown);
    std::vector<std::string> pages;
    // files.size() stands for "no source entry", which is what remains for a scan whose source was
    // merged into another's. The loop that makes the jobs tests against pages.size(), the same
    // number, since files itself has been moved away by then.
    std::vector<std::size_t> sourceOf(digests_.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      pages.push_back(pageOfScan[files[i].scan]);
      if (files[i].number == 0) sourceOf[files[i].scan] = i;
    }
    // pages is handed over as a copy because the jobs below still need its size. The links made
    // from site point back into it, so it must stay alive until run.write has returned.
    const SiteIndex site(std::move(files), std::move(shown), pages, setting_.options);
    std::vector<SitePage> jobs;
    for (const std::size_t scan : scans) {
      // A source given twice has its page once.
      if (sourceOf[scan] < pages.size()) {
        jobs.push_back({scan, pageOfScan[scan], site.linksOf(sourceOf[scan])});
      }
    }
    run.write(jobs);

    ReportFacts facts;
    facts.dialect = setting_.options.dialect;
    facts.generated = setting_.generated;
    // The index page goes to the sink the caller opened; the scripts it loads are written as files
    // of their own under the output directory.
    site.writeIndexPage(sink, facts);
    const std::filesystem::path& root = setting_.outputDirectory;
    writeScript(root / SiteNamesName, run, [&](ListingSink& out) { site.writeNames(out); });
    std::error_code failure;
    // A directory left by an earlier run is no error here. Data scripts cannot be written without
    // it, so a failure ends the work after the index page and the names script.
    std::filesystem::create_directories(root / SiteDataDirectory, failure);
    if (failure) {
      run.tell((root / SiteDataDirectory).string() + ": cannot create: " + failure.message());
      return;
    }
    for (std::size_t shard = 0; shard < site.shardCount(); ++shard) {
      const auto path = root / SiteDataDirectory / (std::to_string(shard) + ".js");
      // Stops at the first data script that fails, so a full disk is told once and not again for
      // every remaining shard.
      if (!writeScript(path, run, [&](ListingSink& out) { site.writeShard(out, shard); })) return;
    }
  }

 private:
  const WholeRunSetting setting_;
  using Included = IncludedParts<std::vector<DigestName>, char>;
  std::vector<std::vector<FileDigest>> digests_;  // by scan: its files'
  Included included_;                             // the include files' names, each distinct once
  std::vector<char> taken_;  // by file; not vector<bool>, which threads cannot share
};

// The id of a file's line on its page: "L12" for the page's source, "F2L5"
// for line 5 of the include file the page's scan read as its file 2.
std::string lineId(const FileDigest& file, LineNumber line) {
  // The index page's script builds the same ids from the "id" that writeNames gives a file, "L"
  // and the line, so the two spellings must change together.
  std::string id;
  if (file.number != 0) id = 'F' + std::to_string(file.number);
  return id + 'L' + std::to_string(line);
}

}  // namespace

std::unique_ptr<WholeRunForm> makeSiteIndexForm(const WholeRunSetting& setting) {
  return std::make_unique<SiteForm>(setting);
}

// Percent-encodes byte by byte and keeps "/" as the separator of directories: "a b.html" becomes
// "a%20b.html", and a two-byte UTF-8 letter becomes two escapes.
std::string siteAddress(std::string_view pagePath) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string address;
  for (const char c : pagePath) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift below would index
    // outside Hex; as unsigned it gives C and then 3.
    const auto code = static_cast<unsigned char>(c);
    const bool plain = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                       (code >= '0' && code <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    if (plain) {
      address += c;
    } else {
      address += '%';
      address += Hex[code >> 4];
      address += Hex[code & 0xF];
    }
  }
  return address;
}

// Gathers every name under its key, settles its list and kind, filters, and sorts. The entries
// keep pointers to the DigestNames inside files_, so files_ must not change afterwards.
// Declarations are recorded before the filter, so a page can link to the declaration of a name
// that the index itself does not show.
SiteIndex::SiteIndex(std::vector<FileDigest> files, std::vector<std::string> shown,
                     std::vector<std::string> pages, const RunOptions& options)
    : files_(std::move(files)),
      shown_(std::move(shown)),
      pages_(std::move(pages)),
      capped_(!options.resolveNames) {
  // Maps a key to its position in names_ while that list is only growing; the erase and the sort
  // below make the positions stale, so it is not kept.
  std::unordered_map<std::string, std::size_t> byKey;
  for (std::size_t file = 0; file < files_.size(); ++file) {
    byPath_.emplace(canonicalPath(files_[file].path), file);
    for (const DigestName& name : files_[file].names) {
      if (name.routine != RoutineWord::None) {
        declared_[name.key].push_back({file, name.first.line});
      }
      const auto [at, added] = byKey.try_emplace(name.key, names_.size());
      if (added) {
        Name entry;
        // The first two characters of the entry's id are cut off because the page's script puts
        // "n-" before a key itself. What is left must match what anchorOf in that script makes of
        // typed text, or the search finds nothing.
        entry.anchor = entryAnchor(name.key).substr(2);
        entry.first = &name;
        entry.list = name.list;
        names_.push_back(std::move(entry));
      }
      names_[at->second].holders.emplace_back(file, &name);
    }
  }
  // The lists the options show, as the text index has them.
  kinds_.assign(ListKinds.begin(), ListKinds.end());
  // A name's list depends on all the files that hold it, so it is folded over every holder with
  // runList before the filter looks at it.
  for (Name& name : names_) {
    for (const auto& holder : name.holders) name.list = runList(name.list, holder.second->list);
    if (name.first->kind.empty()) {
      name.kind = static_cast<std::size_t>(name.list) - 1;
      continue;
    }
    const auto known = std::find(kinds_.begin(), kinds_.end(), name.first->kind);
    // Taken before the kind is added: for a new kind, known is the end, and the distance to it is
    // the very position push_back fills. The first kind beyond the four lists gets 4 and so the
    // letter "A".
    name.kind = static_cast<std::size_t>(known - kinds_.begin());
    if (known == kinds_.end()) kinds_.push_back(name.first->kind);
  }
  // Lines are summed over the files, so a name on one line in each of two files counts 2 and is
  // dropped under unreferencedOnly. kinds_ is left as it is, since the remaining names refer to it
  // by position.
  std::erase_if(names_, [&](const Name& name) {
    std::size_t lines = 0;
    for (const auto& holder : name.holders) lines += holder.second->lines.size();
    return !listShown(options, name.list) || (options.unreferencedOnly && lines > 1);
  });
  // The page's script finds names by binary search over these anchors, and the data scripts are
  // cut from this order. The anchors are ASCII, so the byte order here is also the browser's
  // string order.
  std::sort(names_.begin(), names_.end(),
            [](const Name& a, const Name& b) { return a.anchor < b.anchor; });
}

// The functions returned capture this SiteIndex by pointer and must not outlive it. Each gives an
// empty string where there is no link to make; otherwise its address is relative to the page of
// `file`.
SiteLinks SiteIndex::linksOf(std::size_t file) const {
  SiteLinks links;
  const std::string up = upFrom(pages_[file]);
  links.index = up + std::string(SiteIndexName);
  links.declaration = [this, file, up](std::string_view key) {
    const auto found = declared_.find(std::string(key));
    if (found == declared_.end()) return std::string();
    // A declaration anywhere on the asking page rules out a link to another page. Pages are
    // compared rather than files because an include file shares the page of its source.
    for (const Declared& at : found->second) {
      if (pages_[at.file] == pages_[file]) return std::string();
    }
    // There is at least one entry, since a key gets into declared_ only along with a declaration.
    // Of several, the first in file order is taken, giving an address such as
    // "../lib/b.html#F2L5".
    const Declared& first = found->second.front();
    return up + siteAddress(pages_[first.file]) + "#" + lineId(files_[first.file], first.line);
  };
  links.line = [this, file, up](std::string_view path, LineNumber line) {
    // The path is brought to the same spelling the constructor stored, so links through
    // directories or symbolic links still find their file.
    const auto found = byPath_.find(canonicalPath(path));
    if (found == byPath_.end() || pages_[found->second] == pages_[file]) return std::string();
    return up + siteAddress(pages_[found->second]) + "#" + lineId(files_[found->second], line);
  };
  return links;
}

void SiteIndex::writeIndexPage(ListingSink& sink, const ReportFacts& facts) const {
  std::string out;
  const std::size_t sources = sourceCount();
  const std::string files = std::to_string(sources) + (sources == 1 ? " file" : " files");
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  out += "<meta name=\"generator\" content=\"KELDA\">\n<title>KELDA: index of " + files;
  out += "</title>\n<style>\n";
  out += Style;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>Cross reference of " + files;
  out += "</h1>\n<p>KELDA cross reference, ";
  out += dialectName(facts.dialect);
  out += " dialect, <time datetime=\"";
  appendPageText(out, facts.generated);
  out += "\">";
  // Keeps the date, the "T" and the hours and minutes, and shows the "T" as a blank. A shorter
  // text is shown as it is; the time element's attribute has the full value either way.
  std::string shownTime = facts.generated.substr(0, 16);
  if (shownTime.size() == 16 && shownTime[10] == 'T') shownTime[10] = ' ';
  appendPageText(out, shownTime);
  out += "</time></p>\n</header>\n<nav><a href=\"#names\">Names</a> <a href=\"#files\">Files</a>";
  out += "</nav>\n<section id=\"names\">\n<h2>Names</h2>\n";
  out +=
      "<input id=\"q\" type=\"search\" placeholder=\"Find a name\" autocomplete=\"off\" "
      "spellcheck=\"false\" aria-label=\"Find a name\">\n";
  // This message stays for a reader without scripts; the script replaces it with the number of
  // names, or with a note that they could not be loaded.
  out += "<div id=\"letters\"></div>\n<p id=\"told\" class=\"dim\">The names need scripts.</p>\n";
  out += "<ul id=\"found\" class=\"x\"></ul>\n<div id=\"entry\"></div>\n</section>\n";
  out += "<section id=\"files\">\n<h2>Files</h2>\n";
  TreeNode root;
  for (std::size_t file = 0; file < files_.size(); ++file) {
    // An include file has no page of its own; its lines are on its source's.
    if (files_[file].number != 0) continue;
    // Walks down one directory for each "/" in the page's path, creating those not yet there. A
    // page "src/io/a.html" ends up in "io" under "src". The map does not move its nodes, so the
    // pointer holds while others are added.
    TreeNode* node = &root;
    std::string_view path = shown_[file];
    // The tree is of the page paths' directories, which mirror the sources'.
    std::string_view page = pages_[file];
    for (std::size_t slash = page.find('/'); slash != std::string_view::npos;
         slash = page.find('/')) {
      node = &node->directories[std::string(page.substr(0, slash))];
      page.remove_prefix(slash + 1);
    }
    // The label is the last component of the source's shown path, not the page's file name; a path
    // without "/" is used whole.
    const std::size_t last = path.rfind('/');
    node->files.emplace_back(
        std::string(last == std::string_view::npos ? path : path.substr(last + 1)), file);
  }
  writeTree(out, root, pages_, 0);
  // The names script has to stand before the page's own script, which reads window.KELDA_NAMES as
  // soon as it runs.
  out += "</section>\n<script src=\"";
  out += SiteNamesName;
  out += "\"></script>\n";
  out += Script;
  out += "</body>\n</html>\n";
  sink.writeText(out);
}

// keys, names, lists and lines run in step, entry i of each describing names_[i], and files
// follows the positions the data scripts refer to. Skipping or reordering an entry in one of them
// would mismatch all that come after it.
void SiteIndex::writeNames(ListingSink& sink) const {
  std::string out = "window.KELDA_NAMES={files:[";
  for (std::size_t file = 0; file < files_.size(); ++file) {
    // A path that is not UTF-8 is shown as Latin-1, with its exact bytes
    // beside it, as in the JSON documents.
    out += file == 0 ? "{" : ",\n{";
    appendJsonFileName(out, "path", shown_[file]);
    out += ", \"page\": \"";
    appendJsonText(out, siteAddress(pages_[file]));
    out += '"';
    if (files_[file].number != 0)
      out += ", \"id\": \"F" + std::to_string(files_[file].number) + '"';
    out += '}';
  }
  // Each name's kind by a letter: its list's, or under --resolve its entity's.
  out += "],\nkinds:{";
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (i > 0) out += ',';
    out += kindLetter(i);
    out += ":\"";
    appendJsonText(out, kinds_[i]);
    out += '"';
  }
  out += "},\ncapped:";
  out += capped_ ? '1' : '0';
  out += ",\nsources:";
  appendNumber(out, sourceCount());
  out += ",\nshard:";
  appendNumber(out, NamesPerShard);
  // One string each, split when read, which a browser parses far faster than
  // as many strings: the keys hold no blank, the names no line end.
  out += ",\nkeys:\"";
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) out += ' ';
    out += names_[i].anchor;
  }
  out += "\".split(\" \"),\nnames:\"";
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // Writes a backslash and an "n", not a line end, as a script string may not run over a line;
    // the browser reads it as the line end it then splits at.
    if (i > 0) out += "\\n";
    appendJsonText(out, names_[i].first->name);
  }
  out += "\".split(\"\\n\"),\nlists:\"";
  for (const Name& name : names_) out += kindLetter(name.kind);
  out += "\",\nlines:[";
  for (std::size_t i = 0; i < names_.size(); ++i) {
    std::size_t lines = 0;
    for (const auto& holder : names_[i].holders) lines += holder.second->lines.size();
    if (i > 0) out += ',';
    appendNumber(out, lines);
    // A line break after every 64 numbers keeps the script's lines short; inside an array it has
    // no meaning.
    if (i % 64 == 63) out += '\n';
  }
  out += "]};\n";
  sink.writeText(out);
}

std::size_t SiteIndex::sourceCount() const {
  return static_cast<std::size_t>(std::count_if(files_.begin(), files_.end(),
                                                [](const FileDigest& f) { return f.number == 0; }));
}

std::size_t SiteIndex::shardCount() const {
  // Rounds up, so 1000 names make one shard and 1001 make two; without names there is none.
  return (names_.size() + NamesPerShard - 1) / NamesPerShard;
}

void SiteIndex::writeShard(ListingSink& sink, std::size_t shard) const {
  std::string out = "KELDA_SHARD(";
  appendNumber(out, shard);
  out += ",[";
  // The last shard usually holds fewer names than the others, so its end is cut to the names there
  // are.
  const std::size_t end = std::min(names_.size(), (shard + 1) * NamesPerShard);
  for (std::size_t i = shard * NamesPerShard; i < end; ++i) {
    out += i == shard * NamesPerShard ? "\n[" : ",\n[";
    const char* separator = "";
    for (const auto& [file, name] : names_[i].holders) {
      out += separator;
      separator = ",";
      appendNumber(out, file);
      out += ',';
      appendNumber(out, name->lines.size());
      for (const LineNumber line : name->lines) {
        out += ',';
        out += std::to_string(line);
      }
    }
    out += ']';
    // Passes the text on between names once it reaches 64 KiB, so a large shard is not held in
    // memory as a whole; a single name's list may still go beyond that.
    if (out.size() >= 64 * 1024) {
      sink.writeText(out);
      out.clear();
    }
  }
  out += "]);\n";
  sink.writeText(out);
}

}  // namespace kelda
