#include "kept/show_link.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "translation/translation.h"

namespace vk {

// ---- Links.

namespace {

struct Failure {
    std::string message;
};

constexpr std::string_view kLinkStart = "show=";
constexpr std::pair<ShowEnding, char> kEndingLetters[] = {
    {ShowEnding::End, 'e'},    {ShowEnding::Quit, 'q'},  {ShowEnding::Closed, 'c'}, {ShowEnding::WindowLost, 'l'},
    {ShowEnding::Signal, 's'}, {ShowEnding::NewShow, 'n'}, {ShowEnding::Limit, 't'},  {ShowEnding::Astray, 'a'},
};

char letter_of_ending(ShowEnding ending) {
    for (const auto& [e, letter] : kEndingLetters)
        if (e == ending) return letter;
    return 'q';
}

std::optional<ShowEnding> ending_of_letter(char letter) {
    for (const auto& [e, l] : kEndingLetters)
        if (l == letter) return e;
    return std::nullopt;
}
constexpr char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string base36(std::uint64_t value) {
    std::string out;
    do {
        out.insert(out.begin(), kDigits36[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

std::string key_hex(const Key& key) {
    char text[5];
    std::snprintf(text, sizeof text, "%02x%02x", static_cast<unsigned char>(key.code), key.scan);
    return text;
}

// Reads the link's parts in order; every fault is thrown as a Failure naming the part.
class LinkReader {
public:
    explicit LinkReader(std::string_view text) : text_(text) {}

    ShowRecord read() {
        ShowRecord record;
        const std::string_view version = field('.', N_("the version"));
        if (version != "1" && version != "2")
            throw Failure{vk::format(tr("unknown version %s (this program reads versions 1 and 2)"), std::string(version).c_str())};
        record.start_time_of_day = number(field('.', N_("the start")), N_("the start"), kDay - 1);
        record.refresh = number(field('.', N_("the refresh period")), N_("the refresh period"), kSecond);
        if (record.refresh == 0) throw Failure{tr("the refresh period is 0")};
        ending(field('.', N_("the end")), version == "1", record);
        record.wait_count =
            static_cast<std::uint64_t>(number(field('.', N_("the count of waits")), N_("the count of waits"), INT64_MAX));
        record.presents =
            static_cast<std::uint64_t>(number(field('.', N_("the count of pictures")), N_("the count of pictures"), INT64_MAX));
        const std::string_view hash = field('.', N_("the picture's hash"));
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(hash.data(), hash.data() + hash.size(), value, 16);
        if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
            ec != std::errc{} || end != hash.data() + hash.size())
            throw Failure{tr("the picture's hash must be 16 digits 0-9, a-f")};
        record.last_picture = value;
        read_waits(record);
        if (const std::string fault = record_fault(record); !fault.empty()) throw Failure{fault};
        return record;
    }

private:
    // Version 1 says 1 for a show that ran to its end and 0 for one stopped in its last wait; version 2
    // gives the ending's letter and, for a stop, where it came: "e", or "qw", "cp" ...
    static void ending(std::string_view text, bool v1, ShowRecord& record) {
        if (v1) {
            if (text != "0" && text != "1") throw Failure{tr("the end must be 0 or 1")};
            record.ended = text == "1" ? ShowEnding::End : ShowEnding::Closed;
            record.stopped_in = text == "1" ? StopPoint::None : StopPoint::Wait;
            return;
        }
        const auto ended = text.empty() ? std::nullopt : ending_of_letter(text[0]);
        if (!ended) throw Failure{vk::format(tr("unknown ending \"%s\""), std::string(text).c_str())};
        record.ended = *ended;
        const std::string_view point = text.substr(1);
        record.stopped_in = point.empty() ? StopPoint::None : point == "w" ? StopPoint::Wait : StopPoint::Present;
        if (point.size() > 1 || (!point.empty() && point != "w" && point != "p"))
            throw Failure{vk::format(tr("unknown ending \"%s\""), std::string(text).c_str())};
    }

    void read_waits(ShowRecord& record) {
        std::uint64_t wait = 0;
        Nanos at = 0;
        while (!done_) {
            const std::string_view one = field('_', "a wait");
            if (one.empty()) {
                if (done_ && record.waits.empty()) break;  // no kept waits at all
                throw Failure{tr("an empty wait")};
            }
            const auto dash = one.find('-'), dash2 = one.find('-', dash == std::string_view::npos ? dash : dash + 1);
            if (dash == std::string_view::npos || dash2 == std::string_view::npos)
                throw Failure{tr("a wait must be STEP-TIME-KEYS")};
            const auto step = static_cast<std::uint64_t>(number(one.substr(0, dash), N_("a wait's step"), INT64_MAX));
            const Nanos later = number(one.substr(dash + 1, dash2 - dash - 1), N_("a wait's time"), kForever - 1);
            if (step == 0) throw Failure{tr("the waits are out of order")};
            if (wait > static_cast<std::uint64_t>(INT64_MAX) - step || at > kForever - 1 - later)
                throw Failure{tr("a wait beyond the end of time")};
            wait += step;
            at += later;
            KeptWait kept{wait, at, {}};
            const std::string_view keys = one.substr(dash2 + 1);
            if (keys.size() % 4 != 0) throw Failure{tr("a key must be 4 hexadecimal digits")};
            if (keys.size() / 4 > KeyRing::kCapacity)
                throw Failure{tr("more keys in one wait than the keyboard buffer holds")};
            for (std::size_t i = 0; i < keys.size(); i += 4) {
                unsigned code = 0, scan = 0;
                const std::string_view c = keys.substr(i, 2), sc = keys.substr(i + 2, 2);
                auto hex2 = [](std::string_view h, unsigned& v) {
                    const auto [e, err] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
                    return err == std::errc{} && e == h.data() + h.size() &&
                           h.find_first_not_of("0123456789abcdef") == std::string_view::npos;
                };
                if (!hex2(c, code) || !hex2(sc, scan)) throw Failure{tr("a key must be 4 hexadecimal digits")};
                // A key has a character or a scan code, never both: anything else no host ever typed.
                if (code != 0 && scan != 0) throw Failure{vk::format(tr("unknown key %s"), std::string(keys.substr(i, 4)).c_str())};
                kept.keys.push_back({static_cast<char>(code), static_cast<std::uint8_t>(scan)});
            }
            record.waits.push_back(std::move(kept));
        }
    }

    // The text up to the next `separator` (or the end, which only the waits may reach).
    std::string_view field(char separator, const char* what) {
        if (done_) throw Failure{vk::format(tr("the link ends before %s"), tr(what))};
        const auto end = text_.find(separator, pos_);
        if (end == std::string_view::npos && separator != '_')
            throw Failure{vk::format(tr("the link ends before %s"), tr(what))};
        const std::string_view part =
            text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        if (end == std::string_view::npos) done_ = true;
        else pos_ = end + 1;
        return part;
    }

    static Nanos number(std::string_view digits, const char* what, Nanos largest) {
        if (digits.empty() || digits.size() > 13 || (digits.size() > 1 && digits[0] == '0'))
            throw Failure{vk::format(tr("%s is no number"), tr(what))};
        std::uint64_t value = 0;
        for (const char c : digits) {
            const char* at = std::strchr(kDigits36, c);
            if (c == '\0' || at == nullptr) throw Failure{vk::format(tr("%s is no number"), tr(what))};
            const auto digit = static_cast<std::uint64_t>(at - kDigits36);
            if (value > (static_cast<std::uint64_t>(largest) - digit) / 36)
                throw Failure{vk::format(tr("%s is out of range"), tr(what))};
            value = value * 36 + digit;
        }
        return static_cast<Nanos>(value);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

}  // namespace

std::string show_record_link(const ShowRecord& record) {
    std::string out(kLinkStart);
    std::string ending(1, letter_of_ending(record.ended));
    if (record.stopped_in != StopPoint::None) ending += record.stopped_in == StopPoint::Wait ? 'w' : 'p';
    out += "2." + base36(static_cast<std::uint64_t>(record.start_time_of_day)) + "." +
           base36(static_cast<std::uint64_t>(record.refresh)) + "." + ending + "." +
           base36(record.wait_count) + "." + base36(record.presents) + "." + hex64(record.last_picture) + ".";
    std::uint64_t wait = 0;
    Nanos at = 0;
    for (std::size_t i = 0; i < record.waits.size(); ++i) {
        const KeptWait& w = record.waits[i];
        if (i) out += '_';
        out += base36(w.wait - wait) + "-" + base36(static_cast<std::uint64_t>(w.at - at)) + "-";
        for (const Key& key : w.keys) out += key_hex(key);
        wait = w.wait;
        at = w.at;
    }
    return out;
}

bool is_show_link(std::string_view text) {
    return text.substr(0, kLinkStart.size()) == kLinkStart || text.find("#show=") != std::string_view::npos;
}

std::optional<ShowRecord> parse_show_link(std::string_view text, std::string& error) {
    if (text.size() > kLongestLink) {
        error = vk::format(tr("too long for a link to a kept show (%zu characters; at most %zu)"), text.size(),
                           static_cast<std::size_t>(kLongestLink));
        return std::nullopt;
    }
    if (const auto hash = text.find("#show="); hash != std::string_view::npos) text = text.substr(hash + 1);
    if (text.substr(0, kLinkStart.size()) != kLinkStart) {
        error = tr("not a link to a kept show (no \"show=\")");
        return std::nullopt;
    }
    text.remove_prefix(kLinkStart.size());
    try {
        return LinkReader(text).read();
    } catch (const Failure& failure) {
        error = vk::format(tr("the link: %s"), failure.message.c_str());
        return std::nullopt;
    }
}

}  // namespace vk
