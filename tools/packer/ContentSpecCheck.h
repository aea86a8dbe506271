// Checks, while a content folder is read, that what it holds can run: every template and scene is
// built with the engine's reader (under an object that is never active, so none of its callbacks
// run), every audio clip has its length, and every Lua script is compiled, never run. A refusal (PackError) names the file, or the
// asset of an inline text, and the line where it can be told.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace packer {

// Where a text comes from, for the messages: a file of the content folder ("ui/Panel.json") or an
// inline text of content.json (named by its bundle and asset).
struct TextSource {
    std::string name;
    bool isFile = true;
};

class ContentCheck {
public:
    ContentCheck();
    ~ContentCheck();
    ContentCheck(const ContentCheck&) = delete;
    ContentCheck& operator=(const ContentCheck&) = delete;

    // An object tree in the engine's JSON form.
    void Template(std::string_view text, const TextSource& source);
    // {"roots": [object trees]}, as the scene manager reads it.
    void Scene(std::string_view text, const TextSource& source);
    // {"length": seconds}, a number from 0 up to what a float holds.
    void Audio(std::string_view text, const TextSource& source);
    // Lua source text (a UTF-8 byte-order mark is skipped, as the script loader does).
    void LuaScript(std::string_view text, const TextSource& source);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace packer
