// The layers DESIGN.md draws, checked against every quoted include of the tree: a folder includes
// its own files and the folders its row of the table names, nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qf::design {
namespace {

// Folder ("core/", "platform/qt/") to the folders it may include, besides its own.
// Folder ("core/", "platform/qt/") to the folders it may include besides its own.
using LayerTable = std::map<std::string, std::set<std::string>>;

struct SourceFile {
  std::string path;  ///< below the source root, with '/'
  std::string text;
};

// The words of `cell` between backticks that end in '/'.
std::vector<std::string> BacktickedFolders(std::string_view cell) {
  std::vector<std::string> out;
  for (std::size_t open = cell.find('`'); open != std::string_view::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view word = cell.substr(open + 1, close - open - 1);
    if (!word.empty() && word.back() == '/') out.emplace_back(word);
    open = cell.find('`', close + 1);
  }
  return out;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The name of a quoted include (`#include "name"`, spaces allowed around '#'), or "".
std::string_view IncludedName(std::string_view line) {
  line = Trimmed(line);
  if (!line.starts_with('#')) return {};
  line = Trimmed(line.substr(1));
  if (!line.starts_with("include")) return {};
  line = Trimmed(line.substr(7));
  if (!line.starts_with('"')) return {};
  const auto close = line.find('"', 1);
  return close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
}

// "a/b/../c.h" -> "a/c.h"; "" when it climbs above the root.
std::string Normal(const std::string& path) {
  const std::string n = std::filesystem::path(path).lexically_normal().generic_string();
  return n.starts_with("..") ? std::string() : n;
}

std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The rows "| `folder/` | `a/`, `b/` |" of the "## Layers" section; "—" names none.
LayerTable ParseLayerTable(std::string_view design) {
  LayerTable table;
  std::istringstream in{std::string(design)};
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) inSection = Trimmed(line) == "## Layers";
    if (!inSection || !line.starts_with('|')) continue;
    // | `folder/` | `a/`, `b/` |
    const auto second = line.find('|', 1);
    if (second == std::string::npos) continue;
    const std::vector<std::string> folder = BacktickedFolders(line.substr(1, second - 1));
    if (folder.size() != 1) continue;
    auto& allowed = table[folder.front()];
    for (std::string& below : BacktickedFolders(std::string_view(line).substr(second)))
      allowed.insert(std::move(below));
  }
  return table;
}

// The row a path belongs to: the longest row folder it starts with, or "" for none.
std::string RowOf(const LayerTable& table, std::string_view path) {
  std::string best;
  for (const auto& [folder, allowed] : table)
    if (path.starts_with(folder) && folder.size() > best.size()) best = folder;
  return best;
}

// A named folder without a row, or a folder that reaches itself through the folders it names
// (so the table is not drawn downward).
std::vector<std::string> TableProblems(const LayerTable& table) {
  std::vector<std::string> problems;
  for (const auto& [folder, allowed] : table)
    for (const std::string& below : allowed)
      if (!table.contains(below)) problems.push_back(folder + " names " + below + ", which has no row");
  // Whatever a folder reaches through the folders it may include must not bring it back to itself.
  for (const auto& [folder, allowed] : table) {
    std::set<std::string> seen;
    std::vector<std::string> todo(allowed.begin(), allowed.end());
    while (!todo.empty()) {
      const std::string next = todo.back();
      todo.pop_back();
      if (!seen.insert(next).second) continue;
      if (next == folder) {
        problems.push_back(folder + " may include itself through the folders it names");
        break;
      }
      if (const auto it = table.find(next); it != table.end())
        todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
  }
  return problems;
}

// Every quoted include of `files` that its folder may not reach, as
// 'path:line: #include "name" (from/ may not include to/)'. `exists` tells whether a path below the
// root is a file.
std::vector<std::string> ForbiddenIncludes(const LayerTable& table, const std::vector<SourceFile>& files,
                                           const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> found;
  for (const SourceFile& file : files) {
    const std::string from = RowOf(table, file.path);
    std::istringstream in(file.text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string name(IncludedName(line));
      if (name.empty()) continue;
      const std::string where = file.path + ":" + std::to_string(number) + ": #include \"" + name + "\"";
      // As the compiler looks: beside the file, then below the root, then a bare name in a row's folder.
      std::string target;
      for (const std::string& candidate : {Normal(DirOf(file.path) + name), Normal(name)})
        if (!candidate.empty() && exists(candidate)) {
          target = candidate;
          break;
        }
      if (target.empty() && name.find('/') == std::string::npos) {
        for (const auto& [folder, allowed] : table)
          if (exists(folder + name)) target = folder + name;
      }
      if (target.empty()) {
        found.push_back(where + " (no such file in the tree)");
        continue;
      }
      const std::string to = RowOf(table, target);
      if (to == from) continue;
      const auto row = table.find(from);
      if (row == table.end() || !row->second.contains(to))
        found.push_back(where + " (" + (from.empty() ? std::string("a folder without a row") : from) +
                        " may not include " + (to.empty() ? target : to) + ")");
    }
  }
  return found;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::filesystem::path kRoot = QF_SOURCE_DIR;

// The tree's C++ files, without the build folders and hidden ones.
std::vector<SourceFile> TreeSources() {
  std::vector<SourceFile> files;
  for (auto it = std::filesystem::recursive_directory_iterator(kRoot);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || (it.depth() == 0 && name.starts_with("build")))) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if (!it->is_regular_file() ||
        (extension != ".h" && extension != ".hpp" && extension != ".cpp" && extension != ".cc"))
      continue;
    files.push_back({std::filesystem::relative(it->path(), kRoot).generic_string(), ReadFile(it->path())});
  }
  return files;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(Layers, TheCheckNamesTheFileTheLineAndTheInclude) {
  const LayerTable table = ParseLayerTable(R"(## Layers
| Folder | May include |
|---|---|
| `online/` | `core/`, `platform/` |
| `core/` | `platform/` |
| `platform/` | — |
| `server/` | — |
## Next
| `elsewhere/` | `online/` |
)");
  EXPECT_EQ(
      table,
      (LayerTable{{"online/", {"core/", "platform/"}}, {"core/", {"platform/"}}, {"platform/", {}}, {"server/", {}}}));
  EXPECT_TRUE(TableProblems(table).empty());

  const std::set<std::string> tree = {"core/a.h", "core/b.h", "online/c.h", "platform/d.h", "server/e.h", "tools/f.h"};
  const std::vector<SourceFile> files = {
      {"core/b.cpp", "#include \"core/a.h\"\n#include \"platform/d.h\"\n  #  include \"online/c.h\"\n"},
      {"online/c.cpp", "#include <vector>\n#include \"c.h\"\n#include \"core/a.h\"\n#include \"core/gone.h\"\n"},
      {"server/e.cpp", "#include \"e.h\"\n#include \"../core/a.h\"\n"},
      {"tools/f.cpp", "#include \"platform/d.h\"\n"},
  };
  const auto exists = [&](const std::string& path) { return tree.contains(path); };
  EXPECT_EQ(Lines(ForbiddenIncludes(table, files, exists)),
            "core/b.cpp:3: #include \"online/c.h\" (core/ may not include online/)\n"
            "online/c.cpp:4: #include \"core/gone.h\" (no such file in the tree)\n"
            "server/e.cpp:2: #include \"../core/a.h\" (server/ may not include core/)\n"
            "tools/f.cpp:1: #include \"platform/d.h\" (a folder without a row may not include platform/)\n");
}

TEST(Layers, ATableThatRunsUpwardOrNamesAFolderWithoutARowIsRefused) {
  const LayerTable table = {{"ui/", {"core/"}}, {"core/", {"i18/"}}, {"i18/", {"ui/"}}, {"audio/", {"gone/"}}};
  EXPECT_EQ(Lines(TableProblems(table)),
            "audio/ names gone/, which has no row\n"
            "core/ may include itself through the folders it names\n"
            "i18/ may include itself through the folders it names\n"
            "ui/ may include itself through the folders it names\n");
}

TEST(Layers, DesignsTableIsDrawnDownward) {
  const LayerTable table = ParseLayerTable(ReadFile(kRoot / "DESIGN.md"));
  ASSERT_TRUE(table.contains("core/") && table.contains("platform/")) << "no layer table in DESIGN.md's Layers section";
  EXPECT_EQ(Lines(TableProblems(table)), "");
}

TEST(Layers, EveryFolderWithSourcesHasARow) {
  const LayerTable table = ParseLayerTable(ReadFile(kRoot / "DESIGN.md"));
  std::set<std::string> missing;
  for (const SourceFile& file : TreeSources())
    if (RowOf(table, file.path).empty()) missing.insert(file.path.substr(0, file.path.find('/') + 1));
  EXPECT_TRUE(missing.empty()) << "folders with sources and no row in DESIGN.md's layer table: "
                               << Lines({missing.begin(), missing.end()});
}

TEST(Layers, EveryIncludeFollowsTheTable) {
  const LayerTable table = ParseLayerTable(ReadFile(kRoot / "DESIGN.md"));
  const std::vector<SourceFile> files = TreeSources();
  ASSERT_GT(files.size(), 300u) << "the tree was not found at " << kRoot;
  const auto exists = [](const std::string& path) { return std::filesystem::is_regular_file(kRoot / path); };
  EXPECT_EQ(Lines(ForbiddenIncludes(table, files, exists)), "");
}

// The model is handed everything it works on (the context, the answer source): no file of core/
// reads a per-thread instance, apart from the game's owner, which sets itself up (data_manager*).
TEST(Layers, TheModelReadsNoSingleton) {
  std::vector<std::string> reads;
  for (const SourceFile& file : TreeSources()) {
    if (!file.path.starts_with("core/") || file.path.starts_with("core/data_manager")) continue;
    std::istringstream lines(file.text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
      if (line.find("::instance") != std::string::npos)
        reads.push_back(file.path + ":" + std::to_string(number) + ": " + std::string(Trimmed(line)));
  }
  EXPECT_EQ(Lines(reads), "");
}

}  // namespace
}  // namespace qf::design
