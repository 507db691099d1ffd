// CKvResStrings: the table of the user-interface text file that lies beside the module, from
// which the setup page takes its labels and the items of its lists. One entry a line:
//
//     section-index "text"
//
// Section and index are decimal numbers (digits only; white space around each is allowed), the
// text is what stands between the first two double quotes of the line, kept exactly (it cannot
// hold a double quote; what follows the second one is ignored). Blank lines, lines whose first
// character after white space is ";" and malformed lines are skipped; the first line for a
// (section, index) pair wins. The file is in the thread's ANSI code page.
#pragma once

#include <map>
#include <string>

class CKvResStrings {
public:
    CKvResStrings() = default;
    virtual ~CKvResStrings() = default;

    // Reads the file at path (ANSI) into the table: 0 when it cannot be opened, else 1, also
    // when the reading stopped early. A line of more than 255 characters ends the reading; the
    // entries of the lines before it stay.
    int Load(const char* path);
    // Enters the entry of one line (without its line end) into the table, or does nothing.
    void ParseLine(const char* line);
    // A number written with the digits 0-9 only (at least one): 1 and its value (a value beyond
    // 2147483647 is taken as 2147483647); else 0 with value untouched.
    static int ParseNumber(const char* text, int& value);
    // 1 and a copy of the text when the table holds the pair, else 0 with text untouched.
    int Get(int section, int index, std::string& text) const;

private:
    std::map<int, std::map<int, std::string>> table_;
};
