// Resource tables: the blob that kv_add_resources embeds in a module, read from the module's
// memory (registered when it loads) or from its file (the ELF section ".kvrsrc").
//
// Blob layout (little-endian, all offsets from the blob's start):
//   char     magic[8]  "KVRSRC1\0"
//   uint32   size      bytes of the whole blob
//   uint32   count     number of entries
//   entry    [count]   20 bytes each:
//     uint32 type      a resource id, or 0x80000000 + offset of a name
//     uint32 name      likewise
//     uint32 language  (low 16 bits)
//     uint32 offset    of the data (8-aligned)
//     uint32 length    of the data in bytes
//   names: uint16 count of UTF-16 units, then the units (upper case)
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "kv_internal.h"

namespace kvwin {

namespace {

// Looks up resources by type and name in a blob that comes from a module's memory or from an ELF
// file. Callers build ResourceKey values with KeyFromW or KeyFromA, pass them to FindInBlob to get
// an entry's offset, then hand that offset to EntryData for the bytes. ReadResourceBlobFromFile
// supplies a blob without loading the module. Each lookup starts by checking the header again
// through BlobSize, so no state is kept between calls.
constexpr char kMagic[8] = {'K', 'V', 'R', 'S', 'R', 'C', '1', '\0'};
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 20;
constexpr uint32_t kNameFlag = 0x80000000u;

// Copies through memcpy because p need not be aligned for a 32-bit load.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Size of a valid blob, or 0.
size_t BlobSize(const uint8_t* blob, size_t limit) {
    // The limit is tested before the magic and the two header fields are read, so a short buffer
    // is not read past its end.
    if (!blob || limit < kHeaderSize || std::memcmp(blob, kMagic, 8) != 0)
        return 0;
    uint32_t size = Read32(blob + 8), count = Read32(blob + 12);
    // Dividing the room left avoids the 32-bit overflow that count * 20 could have: a size of 100
    // leaves 84 bytes, so at most 4 entries pass.
    if (size > limit || size < kHeaderSize || count > (size - kHeaderSize) / kEntrySize)
        return 0;
    return size;
}

// Decodes a type or name field of an entry. On false the name does not fit in the blob, and key is
// left untouched.
bool ReadKey(const uint8_t* blob, size_t size, uint32_t field, ResourceKey* key) {
    if (!(field & kNameFlag)) {
        key->isId = true;
        key->id = WORD(field);
        return true;
    }
    size_t off = field & ~kNameFlag;
    if (off + 2 > size)
        return false;
    size_t n = Read16(blob + off);
    // A field of 0x80000064 points at offset 100; a count of 5 there needs 2 + 10 bytes, so size
    // must be at least 112.
    if (off + 2 + 2 * n > size)
        return false;
    key->isId = false;
    key->name.resize(n);
    std::memcpy(key->name.data(), blob + off + 2, 2 * n);
    return true;
}

// An id never matches a name, which is why KeyFromString must turn "#123" into an id before the
// search.
bool Matches(const ResourceKey& want, const ResourceKey& have) {
    if (want.isId != have.isId)
        return false;
    return want.isId ? want.id == have.id : EqualNoCase(want.name, have.name);
}

ResourceKey KeyFromString(std::u16string s) {
    ResourceKey k;
    if (!s.empty() && s[0] == u'#') {
        // "#123" names the integer resource 123, as on Windows.
        unsigned long v = 0;
        // A lone "#" has no digits and stays a name.
        bool digits = s.size() > 1;
        for (size_t i = 1; i < s.size() && digits; ++i) {
            if (s[i] < u'0' || s[i] > u'9')
                digits = false;
            else
                v = v * 10 + (s[i] - u'0');
            // Stopping once v passes 65535 keeps long digit strings from overflowing it. "#65535"
            // becomes an id, "#65536" is kept as a name.
            if (v > 0xFFFF)
                digits = false;
        }
        if (digits) {
            k.isId = true;
            k.id = WORD(v);
            return k;
        }
    }
    k.isId = false;
    for (char16_t& c : s)
        c = KvUpperW(c);
    k.name = std::move(s);
    return k;
}

} // namespace

ResourceKey KeyFromW(const WCHAR* s) {
    // A value that fits in 16 bits is an id and must not be dereferenced, so this test precedes
    // any use of s as a string. Null passes it too and gives id 0.
    if (IS_INTRESOURCE(s)) {
        // isId is not set here: the code relies on a new ResourceKey being an id.
        ResourceKey k;
        k.id = WORD((ULONG_PTR)s);
        return k;
    }
    return KeyFromString(std::u16string(s, Length16(s)));
}

ResourceKey KeyFromA(const char* s) {
    if (IS_INTRESOURCE(s)) {
        ResourceKey k;
        k.id = WORD((ULONG_PTR)s);
        return k;
    }
    return KeyFromString(AnsiToUtf16(s));
}

// Returns the first entry that matches, whatever its language. entryOffset counts from the blob's
// start and is written only on success; error is written only on failure.
bool FindInBlob(const uint8_t* blob, size_t limit, const ResourceKey& type, const ResourceKey& name,
                size_t* entryOffset, DWORD* error) {
    size_t size = BlobSize(blob, limit);
    if (!size) {
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return false;
    }
    uint32_t count = Read32(blob + 12);
    bool typeSeen = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = blob + kHeaderSize + i * kEntrySize;
        ResourceKey t, n;
        // An entry with an unreadable key is skipped, so it does not hide the entries after it.
        if (!ReadKey(blob, size, Read32(e), &t) || !ReadKey(blob, size, Read32(e + 4), &n))
            continue;
        if (!Matches(type, t))
            continue;
        typeSeen = true;
        if (Matches(name, n)) {
            *entryOffset = kHeaderSize + i * kEntrySize;
            return true;
        }
    }
    *error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return false;
}

// Accepts only an offset that falls on an entry: 56 is entry 2 (16 + 2 * 20), while 50 is refused.
// The data pointer it returns aims into the blob and is valid only as long as the blob is.
bool EntryData(const uint8_t* blob, size_t limit, size_t entryOffset, const uint8_t** data, DWORD* length) {
    size_t size = BlobSize(blob, limit);
    if (!size || entryOffset < kHeaderSize || (entryOffset - kHeaderSize) % kEntrySize != 0 ||
        (entryOffset - kHeaderSize) / kEntrySize >= Read32(blob + 12))
        return false;
    const uint8_t* e = blob + entryOffset;
    uint32_t off = Read32(e + 12), len = Read32(e + 16);
    // The first test keeps the subtraction from wrapping, whereas off + len could wrap in 32 bits.
    if (off > size || len > size - off)
        return false;
    *data = blob + off;
    *length = len;
    return true;
}

size_t BlobSizeOf(const uint8_t* blob) {
    // No limit is known here, so the header's size is taken as given; blob must point to that many
    // readable bytes.
    return BlobSize(blob, SIZE_MAX);
}

bool ReadResourceBlobFromFile(const std::string& path, std::string* out, DWORD* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
        return false;
    }
    // Closes the descriptor on every way out, including an exception from a string allocation.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    uint64_t fileSize = uint64_t(st.st_size);
    // Reads exactly n bytes or fails. Offsets come from the file itself, so the range is checked
    // first; pread may return less than asked, hence the loop.
    auto readAt = [&](void* buf, size_t n, uint64_t off) {
        if (off > fileSize || n > fileSize - off)
            return false;
        size_t done = 0;
        while (done < n) {
            ssize_t r = pread(fd, static_cast<char*>(buf) + done, n - done, off_t(off + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            done += size_t(r);
        }
        return true;
    };
    Elf64_Ehdr eh;
    if (!readAt(&eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff == 0) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    Elf64_Shdr first;
    if (!readAt(&first, sizeof first, eh.e_shoff)) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    // ELF moves values too large for the file header into section 0: the section count into
    // sh_size, the index of the name table into sh_link.
    uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
    uint64_t strIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    // The cap bounds the table allocated below to 64 million bytes, at 64 bytes a header.
    if (count == 0 || count > 1000000 || strIndex >= count) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    std::string headers(count * sizeof(Elf64_Shdr), '\0');
    if (!readAt(headers.data(), headers.size(), eh.e_shoff)) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    auto section = [&](uint64_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, headers.data() + i * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    Elf64_Shdr strs = section(strIndex);
    if (strs.sh_type == SHT_NOBITS || strs.sh_size > (64u << 20)) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    std::string names(strs.sh_size, '\0');
    if (!readAt(names.data(), names.size(), strs.sh_offset)) {
        *error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    static const char kSection[] = ".kvrsrc";
    // Section 0 is reserved and describes no real section.
    for (uint64_t i = 1; i < count; ++i) {
        Elf64_Shdr s = section(i);
        // compare throws when its position is past the end, so sh_name is checked first. The 8
        // bytes compared include the final zero, so ".kvrsrc2" does not match.
        if (s.sh_name >= names.size() ||
            names.compare(s.sh_name, sizeof kSection, kSection, sizeof kSection) != 0)
            continue;
        if (s.sh_type == SHT_NOBITS || s.sh_size < kHeaderSize || s.sh_size > (1ull << 32)) {
            *error = ERROR_RESOURCE_DATA_NOT_FOUND;
            return false;
        }
        out->assign(s.sh_size, '\0');
        if (!readAt(out->data(), out->size(), s.sh_offset)) {
            *error = ERROR_BAD_EXE_FORMAT;
            return false;
        }
        size_t size = BlobSize(reinterpret_cast<const uint8_t*>(out->data()), out->size());
        if (!size) {
            *error = ERROR_RESOURCE_DATA_NOT_FOUND;
            return false;
        }
        // Drops section bytes beyond the blob's own size, so out->size() can serve as the limit in
        // later lookups.
        out->resize(size);
        return true;
    }
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
}

} // namespace kvwin
