// tolvik-luaref: writes the reference of the Lua API, every class bound to Lua and its members,
// grouped by the folder whose source file binds it, from the binding registry itself.
//
//   tolvik-luaref                  prints the reference
//   tolvik-luaref --write FILE     writes it to FILE (whole, then renamed into place)
//   tolvik-luaref --check FILE     exits 1 when FILE differs from what it would write
#include "luabind/ClassRegistry.h"
#include "luabind/detail/Invoke.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using luabind::ClassInfo;
using luabind::ClassKind;

// The source file as a path inside the project: the longest tail of `file` that names a file
// under the project folder (the compiler may have been given it relative to a build folder).
std::string ProjectPath(const std::string& file) {
    if (file.empty()) return "";
    const fs::path path(file);
    std::vector<fs::path> parts(path.begin(), path.end());
    for (size_t k = 0; k < parts.size(); ++k) {
        fs::path tail;
        for (size_t i = k; i < parts.size(); ++i)
            tail /= parts[i];
        if (tail.empty() || tail.is_absolute() || *tail.begin() == "..") continue;
        std::error_code ec;
        if (fs::is_regular_file(fs::path(TOLVIK_SOURCE_DIR) / tail, ec)) return tail.generic_string();
    }
    return path.filename().string();
}

std::string Folder(const std::string& projectPath) {
    const size_t slash = projectPath.find('/');
    return slash == std::string::npos ? "" : projectPath.substr(0, slash + 1);
}

const char* KindText(ClassKind kind) {
    switch (kind) {
    case ClassKind::EngineObject:
        return "engine object (a handle that knows when its object is destroyed)";
    case ClassKind::Shared:
        return "shared object (Lua shares its ownership)";
    case ClassKind::Value:
        return "value (copied in and out)";
    }
    return "";
}

// "2 arguments", "0 or 1 argument", "any arguments": what the overloads of a function take from
// Lua, the object itself not counted.
std::string Arity(const luabind::detail::Function& f) {
    if (f.raw || f.overloads.empty()) return "any arguments";
    std::set<int> counts;
    for (const auto& o : f.overloads)
        counts.insert(o.luaArgs - (f.isMethod ? 1 : 0));
    std::string out;
    size_t i = 0;
    for (int n : counts) {
        if (i > 0) out += i + 1 == counts.size() ? " or " : ", ";
        out += std::to_string(n);
        ++i;
    }
    return out + (counts.size() == 1 && *counts.begin() == 1 ? " argument" : " arguments");
}

template <class Table>
void Functions(std::ostream& out, const char* title, const Table& table) {
    if (table.empty()) return;
    out << "- " << title << ":";
    const char* sep = " ";
    for (const auto& [name, f] : table) {
        out << sep << "`" << name << "` (" << Arity(*f) << ")";
        sep = ", ";
    }
    out << "\n";
}

template <class Table>
void Properties(std::ostream& out, const char* title, const Table& table) {
    if (table.empty()) return;
    out << "- " << title << ":";
    const char* sep = " ";
    for (const auto& [name, p] : table) {
        out << sep << "`" << name << "` ("
            << (p.get && p.set ? "read and write"
                : p.set        ? "write only"
                               : "read only")
            << ")";
        sep = ", ";
    }
    out << "\n";
}

std::string Reference() {
    std::map<std::string, std::vector<const ClassInfo*>> byFolder;
    for (const ClassInfo* c : luabind::AllClasses())
        byFolder[Folder(ProjectPath(c->source))].push_back(c);
    std::ostringstream out;
    out << "# Lua API reference\n\n"
           "Every class bound to Lua and its members, grouped by the folder of the source file that binds\n"
           "it. Generated from the binding registry by `tools/luaref` (`tolvik-luaref --write\n"
           "docs/LuaAPI.md`); do not edit by hand: `./test.sh` fails when this file differs from what the\n"
           "tool writes.\n\n"
           "In Lua a class is the table at its dotted full name (`Tolvik.UI.TolvikTableView`). Methods are\n"
           "called with a colon (`view:ScrollTo(...)`), properties are read and set with a dot\n"
           "(`view.PaddingTop = 10`), static functions and static properties are reached through the class\n"
           "table (`Tolvik.BundleManager.Instance`). An object also has the members of the classes it\n"
           "derives from. The counts in brackets are the arguments each form takes, the object itself not\n"
           "counted; a member with several counts has one overload per count.\n";
    for (auto& [folder, classes] : byFolder) {
        std::sort(classes.begin(), classes.end(),
                  [](const ClassInfo* a, const ClassInfo* b) { return a->fullName < b->fullName; });
        out << "\n## " << (folder.empty() ? "Declared on first use" : "`" + folder + "`") << "\n";
        for (const ClassInfo* c : classes) {
            out << "\n### `" << c->fullName << "`\n\n";
            out << "- Kind: " << KindText(c->kind) << "\n";
            if (!c->source.empty()) out << "- Bound in: `" << ProjectPath(c->source) << "`\n";
            std::vector<const ClassInfo*> ancestors = luabind::detail::Ancestors(*c);
            if (!ancestors.empty()) {
                out << "- Derives from:";
                const char* sep = " ";
                for (const ClassInfo* a : ancestors) {
                    out << sep << "`" << a->fullName << "`";
                    sep = ", ";
                }
                out << "\n";
            }
            Functions(out, "Methods", c->methods);
            Properties(out, "Properties", c->properties);
            Functions(out, "Static functions", c->statics);
            Properties(out, "Static properties", c->staticProperties);
            Functions(out, "Metamethods", c->metas);
        }
    }
    return out.str();
}

int Usage() {
    std::cerr << "usage: tolvik-luaref [--write FILE | --check FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::string text = Reference();
    if (argc == 1) {
        std::cout << text;
        return 0;
    }
    if (argc != 3) return Usage();
    const std::string mode = argv[1];
    const fs::path file = argv[2];
    if (mode == "--check") {
        std::ifstream in(file, std::ios::binary);
        const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad() || !fs::is_regular_file(file) || committed != text) {
            std::cerr << "tolvik-luaref: " << file.string()
                      << " is not the reference of the Lua API as bound now; write it anew with "
                         "tolvik-luaref --write "
                      << file.string() << "\n";
            return 1;
        }
        return 0;
    }
    if (mode != "--write") return Usage();
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::cerr << "tolvik-luaref: cannot write " << temp.string() << "\n";
            return 1;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        std::cerr << "tolvik-luaref: cannot rename " << temp.string() << " to " << file.string() << ": "
                  << ec.message() << "\n";
        fs::remove(temp, ec);
        return 1;
    }
    return 0;
}
