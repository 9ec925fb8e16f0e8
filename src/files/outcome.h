// What a file command hands back to the user interface: whether it did its
// work, and the messages to show, in order.
#pragma once

#include <string>
#include <vector>

namespace files {

enum class NoticeIcon { None, Error, Question };

// One message box with an OK button.
struct Notice
{
    std::string text;
    NoticeIcon icon = NoticeIcon::None;
    bool beep = false; // the simple system beep sounds before the box

    bool operator==(const Notice &) const = default;
};

// A Yes/No question box with the question icon.
struct Question
{
    const char *text;
    bool yesIsDefault;
};

struct Outcome
{
    bool ok = false;
    std::vector<Notice> notices;

    void add(Notice notice) { notices.push_back(std::move(notice)); }
    void append(const Outcome &other)
    {
        notices.insert(notices.end(), other.notices.begin(), other.notices.end());
    }
};

inline Notice plainNotice(std::string text)
{
    return Notice { std::move(text), NoticeIcon::None, false };
}

} // namespace files
