// Reading the user-interface text file into its table.
#include "CKvResStrings.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// White space as the runtime's multibyte classification has it in the default locale: tab,
// line feed, vertical tab, form feed, carriage return and space.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string TrimEnd(const std::string& s) {
    size_t end = s.size();
    while (end > 0 && IsSpace(s[end - 1])) {
        --end;
    }
    return s.substr(0, end);
}

std::string Trim(const std::string& s) {
    size_t begin = 0;
    while (begin < s.size() && IsSpace(s[begin])) {
        ++begin;
    }
    return TrimEnd(s.substr(begin));
}

// The longest line the file may hold, and the buffer that a line is read into (line and
// terminator).
const size_t kLineBuffer = 256;

} // namespace

int CKvResStrings::Load(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    // Opened for reading in text mode (a carriage return before a line feed is dropped), leaving
    // others free to read and write it.
    FILE* file = _fsopen(path, "r", _SH_DENYNO);
    if (file == nullptr) {
        return 0;
    }
    try {
        char buffer[kLineBuffer];
        while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
            size_t n = std::strlen(buffer);
            if (n > 0 && buffer[n - 1] == '\n') {
                buffer[n - 1] = 0;
            } else if (n == sizeof buffer - 1) {
                // The buffer is full: the line is complete only when its end comes next.
                const int next = std::fgetc(file);
                if (next != EOF && next != '\n') {
                    break; // more than 255 characters: this line and the rest are lost
                }
            }
            ParseLine(buffer);
        }
    } catch (...) {
        // Out of memory: the entries read so far stay.
    }
    std::fclose(file);
    return 1;
}

void CKvResStrings::ParseLine(const char* text) {
    if (text == nullptr) {
        return;
    }
    const std::string line = Trim(text);
    if (line.empty() || line[0] == ';') {
        return;
    }
    const size_t open = line.find('"');
    if (open == std::string::npos) {
        return;
    }
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) {
        return;
    }
    std::string value = line.substr(open + 1, close - open - 1);
    const std::string key = TrimEnd(line.substr(0, open));
    if (key.empty()) {
        return;
    }
    const size_t hyphen = key.find('-');
    if (hyphen != std::string::npos && key.find('-', hyphen + 1) != std::string::npos) {
        return;
    }
    std::string sectionText, indexText;
    if (hyphen != std::string::npos) {
        sectionText = TrimEnd(key.substr(0, hyphen));
        indexText = Trim(key.substr(hyphen + 1));
    } else {
        indexText = Trim(key); // no hyphen: the section is missing
    }
    int section = 0, index = 0;
    if (!ParseNumber(sectionText.c_str(), section) || !ParseNumber(indexText.c_str(), index)) {
        return;
    }
    // The first line for a pair wins.
    table_[section].emplace(index, std::move(value));
}

int CKvResStrings::ParseNumber(const char* text, int& value) {
    if (text == nullptr || *text == 0) {
        return 0;
    }
    long long v = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        if (v <= INT_MAX) {
            v = v * 10 + (*p - '0');
        }
    }
    value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return 1;
}

int CKvResStrings::Get(int section, int index, std::string& text) const {
    auto s = table_.find(section);
    if (s == table_.end()) {
        return 0;
    }
    auto i = s->second.find(index);
    if (i == s->second.end()) {
        return 0;
    }
    text = i->second;
    return 1;
}
