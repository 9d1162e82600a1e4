/*
 * Recognises a scene format from a file's first bytes alone, keeping nothing between calls.
 * scene_format_of tries the two binary signatures at byte 0, then, past a byte order mark and
 * white space, the FBX comment, the JSON scan and the Collada tag. The first match wins.
 */
#include "host/formats/scene/scene_format.hpp"

#include <cstddef>

namespace take_export {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view without_bom(std::string_view text) {
    return text.substr(0, 3) == "\xef\xbb\xbf" ? text.substr(3) : text;
}

// Whether the head names "asset" among a JSON object's top-level members:
// the scan follows strings and nesting, so a joint named "asset" deep in a
// take does not count.
bool json_has_asset(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && blank(text[i]))
        ++i;
    if (i == text.size() || text[i] != '{')
        return false;
    int depth = 0;
    bool expecting_key = false;
    for (; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '"') {
            std::size_t const start = ++i;
            // A backslash skips the character after it too, so an escaped quote does not end the
            // string. That step can pass the end of the text, hence the >= below.
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2u : 1u;
            if (i >= text.size())
                return false;
            // Only a depth 1 string right after the opening brace or a comma is a key. In
            // {"a":[1,2],"asset":{}} the comma inside the array is at depth 2 and ignored; the one
            // after it sets expecting_key, and "asset" matches.
            if (depth == 1 && expecting_key) {
                if (text.substr(start, i - start) == "asset")
                    return true;
                expecting_key = false;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            expecting_key = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expecting_key = true;
        }
    }
    return false;
}

} // namespace

std::optional<scene_format> scene_format_of(std::string_view head) {
    if (head.substr(0, 4) == "glTF")
        return scene_format::glb;
    if (head.substr(0, 18) == "Kaydara FBX Binary")
        return scene_format::fbx;
    std::string_view const text = without_bom(head);
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    if (text.substr(first, 5) == "; FBX")
        return scene_format::fbx;
    if (json_has_asset(text))
        return scene_format::gltf;
    // XML: a declaration and comments may come before the root element.
    std::size_t const root = text.find("<COLLADA");
    // When the text is all blank, first equals its size and substr gives an empty view rather than
    // throwing.
    if (root != std::string_view::npos && text.substr(first, 1) == "<") {
        std::size_t const before = text.find_first_not_of(" \t\r\n", first);
        if (before != std::string_view::npos && text[before] == '<')
            return scene_format::collada;
    }
    return std::nullopt;
}

char const* scene_format_name(scene_format format) {
    switch (format) {
    case scene_format::gltf:
        return "glTF";
    case scene_format::glb:
        return "glTF binary";
    case scene_format::fbx:
        return "FBX";
    case scene_format::collada:
        return "Collada";
    }
    // Reached only by a value outside the enumerators.
    return "scene";
}

} // namespace take_export
