// kvsrgbicc OUT.icc: writes the sRGB profile that the filter module carries as its resource
// "BINARY" 215 (written out as "sRGB.icc" when a document follows a PDF standard).
//
// The profile's colour content comes from the PDF library's own sRGB profile, which is
// computed from the sRGB primaries adapted to D50, the white point and the sRGB transfer
// curve (ICC version 2, display class, RGB data, XYZ connection space). This program keeps
// every tag of it and gives the profile the description "sRGB": it reads the tag table,
// replaces the 'desc' tag and lays the tags out again (tags that share their data keep
// sharing it).
#include "icc_profile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kDescription[] = "sRGB";

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

void Push32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

uint32_t Signature(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// An ICC version 2 textDescriptionType with an ASCII description and empty Unicode and
// ScriptCode parts.
std::vector<uint8_t> DescriptionTag(const char* text) {
    std::vector<uint8_t> t;
    Push32(t, Signature("desc"));
    Push32(t, 0);
    const uint32_t count = uint32_t(std::strlen(text) + 1);
    Push32(t, count);
    t.insert(t.end(), text, text + count);
    Push32(t, 0);             // Unicode language code
    Push32(t, 0);             // Unicode count
    t.push_back(0);           // ScriptCode code
    t.push_back(0);           //
    t.push_back(0);           // ScriptCode count
    t.insert(t.end(), 67, 0); // ScriptCode description
    return t;
}

struct Tag {
    uint32_t signature;
    size_t block; // index into the data blocks
};

// Rebuilds profile with the 'desc' tag's data replaced; false when the profile's tag table
// cannot be read.
bool Retag(const std::vector<uint8_t>& profile, const std::vector<uint8_t>& description,
           std::vector<uint8_t>* out) {
    if (profile.size() < 132 || Get32(profile, 0) != profile.size()) {
        return false;
    }
    const uint32_t count = Get32(profile, 128);
    if (count == 0 || count > (profile.size() - 132) / 12) {
        return false;
    }
    std::vector<std::pair<uint32_t, uint32_t>> places; // offset and size of each data block
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<Tag> tags;
    bool described = false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 132 + 12 * size_t(i);
        const uint32_t signature = Get32(profile, entry);
        const uint32_t offset = Get32(profile, entry + 4);
        const uint32_t size = Get32(profile, entry + 8);
        if (offset > profile.size() || size > profile.size() - offset) {
            return false;
        }
        size_t block = places.size();
        for (size_t k = 0; k < places.size(); ++k) {
            if (places[k] == std::make_pair(offset, size)) {
                block = k;
            }
        }
        if (block == places.size()) {
            places.emplace_back(offset, size);
            blocks.emplace_back(profile.begin() + offset, profile.begin() + offset + size);
        }
        if (signature == Signature("desc")) {
            blocks[block] = description;
            described = true;
        }
        tags.push_back({signature, block});
    }
    if (!described) {
        return false;
    }

    std::vector<uint8_t> p(profile.begin(), profile.begin() + 128);
    Push32(p, count);
    const size_t table = p.size();
    p.resize(p.size() + 12 * size_t(count));
    std::vector<uint32_t> at(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
        while (p.size() % 4 != 0) {
            p.push_back(0);
        }
        at[k] = uint32_t(p.size());
        p.insert(p.end(), blocks[k].begin(), blocks[k].end());
    }
    while (p.size() % 4 != 0) {
        p.push_back(0);
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        Put32(p, table + 12 * i, tags[i].signature);
        Put32(p, table + 12 * i + 4, at[tags[i].block]);
        Put32(p, table + 12 * i + 8, uint32_t(blocks[tags[i].block].size()));
    }
    Put32(p, 0, uint32_t(p.size()));
    *out = std::move(p);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvsrgbicc OUT.icc\n");
        return 2;
    }
    std::vector<uint8_t> profile;
    if (!Retag(dynapdf::builtInSrgbProfile(), DescriptionTag(kDescription), &profile)) {
        std::fprintf(stderr, "kvsrgbicc: the sRGB profile's tag table cannot be read\n");
        return 1;
    }
    const dynapdf::IccInfo info = dynapdf::inspectIccProfile(profile);
    if (!info.valid || info.majorVersion != 2 || info.colourSpace != "RGB " ||
        info.description != kDescription) {
        std::fprintf(stderr, "kvsrgbicc: the profile made is not an ICC version 2 RGB profile named sRGB\n");
        return 1;
    }
    // Written to a temporary name first, so that a failed run leaves no partial profile.
    const std::string path = argv[1];
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        std::perror(partial.c_str());
        return 1;
    }
    const bool written = std::fwrite(profile.data(), 1, profile.size(), file) == profile.size();
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
