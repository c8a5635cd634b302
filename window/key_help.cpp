#include "window/key_help.h"

#include "show/scene_keys.h"
#include "translation/translation.h"

namespace vk {

namespace {

// The viewer's keys that the window has: those of the page alone are left out.
bool in_window(const ViewerKey& key) { return key.where != ViewerKeyWhere::Page; }

// "Shift+B" as roff: '-' and the arrows have names of their own there.
std::string roff(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An arrow is three bytes of UTF-8: two are skipped here and the third by the loop's own
        // step. Near the end substr() just gives a shorter piece, which does not match.
        if (text.substr(i, 3) == "\u2190") {
            out += "\\(<-";
            i += 2;
        } else if (text.substr(i, 3) == "\u2192") {
            out += "\\(->";
            i += 2;
        } else if (text[i] == '-') {
            out += "\\-";
        } else if (text[i] == '\\') {
            // A bare backslash would start a roff escape; \e prints one.
            out += "\\e";
        } else {
            out += text[i];
        }
    }
    return out;
}

// "F11, Alt+Enter" as `F11`, `Alt+Enter`; "any key" stays words.
std::string markdown_keys(std::string_view keys) {
    if (keys == "any key") return std::string(keys);
    std::string out;
    for (;;) {
        // "F11, Alt+Enter" finds the comma at 3, quotes "F11" and drops five characters; the
        // second turn finds none and quotes the rest.
        const std::size_t comma = keys.find(", ");
        out.append("`").append(keys.substr(0, comma)).append("`");
        if (comma == std::string_view::npos) break;
        out += ", ";
        keys.remove_prefix(comma + 2);
    }
    return out;
}

// The first letter capitalised, where it is one of ASCII's.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    // The arrows are one column wide on a terminal but three bytes.
    std::size_t columns = 0;
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // A key's words longer than the column ("bet kuris klavišas") still keep a space before what follows.
    out.append(columns < width ? width - columns : 1, ' ');
    return out;
}

// `text` in lines of at most `width` columns, the first after `first`, the others indented by `indent`.
std::string wrapped(std::string_view first, std::string_view text, std::size_t indent, std::size_t width) {
    std::string out(first);
    // Takes `first` to be `indent` columns wide without measuring it; key_help() passes four
    // spaces and ten padded columns for an indent of 14.
    std::size_t column = indent;
    bool line_start = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        // The 1 is the space before the word: at column 95 of 100 a word of four letters still
        // fits and one of five moves down. A word too long for any line stands alone on its own,
        // since a line's first word is never moved.
        if (!line_start && column + 1 + word.size() > width) {
            out.append("\n").append(indent, ' ');
            column = indent;
            line_start = true;
        }
        if (!line_start) {
            out += ' ';
            ++column;
        }
        out.append(word);
        // Counts bytes, so a character outside ASCII can only make a line break early, not run
        // over.
        column += word.size();
        line_start = false;
    }
    return out + "\n";
}

}  // namespace

std::string_view scene_label(std::string_view scene) {
    // TRANSLATORS: the scenes' names follow "in" (in --help, "  in %s:"; in the manual page, "In %s: %s.").
    if (scene == "title") return N_("the title");
    if (scene == "flight") return N_("the flight");
    if (scene == "beam") return N_("the beam");
    if (scene == "closing") return N_("the walk and the part-two line");
    return scene;
}

std::string key_help() {
    std::string text = tr("Keys of the show (the window's title names those of the scene playing):\n");
    for (const std::string_view scene : key_reading_scenes()) {
        text += format(tr("  in %s:\n"), tr(scene_label(scene)).c_str());
        for (const SceneKey& key : scene_keys(scene))
            text += wrapped("    " + padded(tr(key.keys), 10), tr(key.detail), 14, 100);
    }
    text += tr("The viewer's own keys, which never reach the show:\n");
    for (const ViewerKey& key : viewer_keys()) {
        if (in_window(key)) text.append("  ").append(padded(tr(key.keys), 16)).append(tr(key.words)).append("\n");
    }
    return text;
}

std::string key_manual_section() {
    std::string text = ".SS \"" + std::string(tr("The show's keys")) + "\"\n";
    for (const std::string_view scene : key_reading_scenes()) {
        for (const SceneKey& key : scene_keys(scene)) {
            text += ".TP\n";
            text += (key.keys == "any key" ? ".I " : ".B ") + roff(tr(key.keys)) + "\n";
            text += capitalised(
                format(tr("In %s: %s.\n"), roff(tr(scene_label(scene))).c_str(), roff(tr(key.detail)).c_str()));
        }
    }
    text += ".SS \"" + std::string(tr("The viewer's keys")) + "\"\n" + tr("These never reach the show.") + "\n";
    for (const ViewerKey& key : viewer_keys()) {
        if (!in_window(key)) continue;
        text += ".TP\n.B " + roff(tr(key.keys)) + "\n";
        text += roff(capitalised(tr(where_words(key.where)))) + ": " + roff(tr(key.words)) + ".\n";
    }
    return text;
}

std::string key_readme_table() {
    // Markdown needs the row of dashes to see a table; each row below fills the same three cells.
    std::string text = "| key | where | what it does |\n| --- | --- | --- |\n";
    for (const std::string_view scene : key_reading_scenes()) {
        for (const SceneKey& key : scene_keys(scene))
            text.append("| ").append(markdown_keys(key.keys)).append(" | ").append(scene_label(scene)).append(" | ")
                .append(key.detail).append(" |\n");
    }
    for (const ViewerKey& key : viewer_keys()) {
        if (in_window(key))
            text.append("| ").append(markdown_keys(key.keys)).append(" | ").append(where_words(key.where)).append(" | ")
                .append(key.words).append(" |\n");
    }
    return text;
}

}  // namespace vk
