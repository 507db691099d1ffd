// Tokens of a host-script line.
#include "ScriptValues.h"

#include <array>
#include <string_view>

namespace kvsave {

namespace {

class Lexer {
public:
    Lexer(const std::string& text, int line, ScriptError* error) : s_(text), line_(line), error_(error) {}

    bool Run(std::vector<Token>* out) {
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                return true;
            out->emplace_back(); // made in place: lines are many, tokens moved would cost
            if (!One(&out->back(), false))
                return false;
        }
    }

private:
    bool AtEnd() const { return i_ >= s_.size() || s_[i_] == '#'; }
    void SkipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    int Column() const { return int(i_) + 1; }
    bool Fail(const std::string& what) {
        error_->line = line_;
        error_->column = Column();
        error_->message = what;
        return false;
    }
    // What ends a word: blanks, '#', quotes, brackets and braces; '=' outside a list or a
    // record, ',' inside one. A table, as this runs for every character of a script.
    static bool Separator(char c, bool inside) {
        static constexpr std::array<uint8_t, 256> kEnds = [] {
            std::array<uint8_t, 256> t{};
            for (unsigned char e : std::string_view(" \t\r#\"[]{}"))
                t[e] = kOutside | kInside;
            t[uint8_t('=')] = kOutside;
            t[uint8_t(',')] = kInside;
            return t;
        }();
        return (kEnds[static_cast<unsigned char>(c)] & (inside ? kInside : kOutside)) != 0;
    }
    static constexpr uint8_t kOutside = 1, kInside = 2;

    // One token; inside is true within a list or a record.
    bool One(Token* t, bool inside) {
        t->column = Column();
        const char c = s_[i_];
        if (c == '"') {
            t->kind = Token::String;
            return String(&t->str);
        }
        if (c == '[') {
            if (inside)
                return Fail("a list cannot hold a list");
            t->kind = Token::List;
            ++i_;
            return Items(']', &t->items);
        }
        if (c == ']' || c == '}' || c == '{')
            return Fail(std::string("unexpected '") + c + "'");
        if (c == '=' && !inside) {
            ++i_;
            if (i_ < s_.size() && s_[i_] == '>') {
                ++i_;
                t->kind = Token::Arrow;
            } else {
                t->kind = Token::Equals;
            }
            return true;
        }
        const size_t start = i_;
        while (i_ < s_.size() && !Separator(s_[i_], inside))
            ++i_;
        t->kind = Token::Word;
        t->text.assign(s_, start, i_ - start);
        if (i_ < s_.size() && s_[i_] == '"') {
            t->hasString = true;
            return String(&t->str);
        }
        if (i_ < s_.size() && s_[i_] == '{') {
            if (inside)
                return Fail("a record cannot hold a record");
            if (t->text.empty())
                return Fail("a record needs its kind before '{'");
            t->kind = Token::Record;
            ++i_;
            return Items('}', &t->items);
        }
        return true;
    }

    bool Items(char close, std::vector<Token>* items) {
        for (;;) {
            // Commas and blanks separate alike and may repeat, so [1,,2 3] has three items.
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == ','))
                ++i_;
            // The closing sign must stand on the same line, before a comment.
            if (i_ >= s_.size() || s_[i_] == '#')
                return Fail(std::string("expected '") + close + "' before the end of the line");
            if (s_[i_] == close) {
                ++i_;
                return true;
            }
            Token t;
            if (!One(&t, true))
                return false;
            items->push_back(std::move(t));
        }
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A quoted string with its escapes: \\ \" \n \r \t \0 and \uXXXX (one UTF-16 code unit).
    bool String(std::u16string* out) {
        ++i_; // the opening quote
        std::string utf8;
        // Moves the gathered bytes to the output as UTF-16. Bytes are collected first because one
        // character may span several of them.
        auto flush = [&]() -> bool {
            std::u16string w;
            if (!WidenChecked(utf8, &w))
                return Fail("the string is not UTF-8");
            *out += w;
            utf8.clear();
            return true;
        };
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return flush();
            }
            if (c != '\\') {
                utf8 += c;
                ++i_;
                continue;
            }
            if (i_ + 1 >= s_.size())
                break;
            const char e = s_[i_ + 1];
            i_ += 2;
            switch (e) {
            case '\\':
                utf8 += '\\';
                break;
            case '"':
                utf8 += '"';
                break;
            case 'n':
                utf8 += '\n';
                break;
            case 'r':
                utf8 += '\r';
                break;
            case 't':
                utf8 += '\t';
                break;
            case '0':
                // The text before the escape is flushed first; otherwise the unit would land ahead
                // of it.
                if (!flush())
                    return false;
                *out += u'\0';
                break;
            case 'u': {
                int v = 0;
                for (int k = 0; k < 4; ++k) {
                    // Places past the end count as no digit, so a short escape fails without
                    // reading beyond the line.
                    const int h = i_ + size_t(k) < s_.size() ? Hex(s_[i_ + size_t(k)]) : -1;
                    if (h < 0)
                        return Fail("\\u needs four hexadecimal digits");
                    v = v * 16 + h;
                }
                i_ += 4;
                if (!flush())
                    return false;
                *out += char16_t(v);
                break;
            }
            default:
                // Steps back so that the column names the character after the backslash.
                i_ -= 1;
                return Fail(std::string("unknown escape \\") + e +
                            " (known: \\\\ \\\" \\n \\r \\t \\0 \\uXXXX)");
            }
        }
        return Fail("the string has no closing quote");
    }

    const std::string& s_;
    size_t i_ = 0;
    int line_;
    ScriptError* error_;
};

} // namespace

// The Lexer keeps a reference to text and is gone when the call returns.
bool Tokenize(const std::string& text, int line, std::vector<Token>* tokens, ScriptError* error) {
    return Lexer(text, line, error).Run(tokens);
}

} // namespace kvsave
