// kvtlbfix: the last step of building a type library with widl.
//
//   kvtlbfix IN.tlb OUT.tlb IMPORTED.tlb...
//
// When a coclass lists an interface that the library imports (importlib), such as a property
// page whose default interface is IUnknown from the standard OLE library, widl writes a local
// copy of that interface into the library instead of a reference to the imported one. When the
// library has already referred to the import (an interface derives from IUnknown), the copy
// gets no GUID, as the import holds it ("duplicate uuid"); it also drags the records of its
// methods' types along (IUnknown brings GUID). MIDL refers to the imported interface.
//
// This tool does what MIDL does: every reference to such a copy (a local interface with the name
// of an imported one and no GUID or the imported GUID) is pointed at the library's import record
// of that interface, and the copy and the types that only it used are removed. They must be the
// last types of the library (widl adds a coclass's interfaces right after the coclass, so the
// coclass that lists the import comes last), and the import record must exist with its GUID;
// anything else is refused, and the build stops. A library without such copies is written out
// unchanged.
//
// The type library format (MSFT) as far as needed here: a header, the offsets of the type records,
// a directory of fifteen segments (type records, imports, references, GUIDs, names, strings, type
// descriptions, array descriptions, custom data ...), then each type's block of member records.
// Offsets in the directory and the member-block offsets of the type records are file offsets; every
// other reference is an offset into its segment, so only those two kinds move when bytes go.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum Segment {
    kSegTypeInfo = 0,
    kSegImpInfo = 1,
    kSegImpFiles = 2,
    kSegRefTab = 3,
    kSegGuidHash = 4,
    kSegGuid = 5,
    kSegNameHash = 6,
    kSegName = 7,
    kSegString = 8,
    kSegTypeDesc = 9,
    kSegArrayDesc = 10,
    kSegCustData = 11,
    kSegCDGuids = 12,
    kSegCount = 15
};

constexpr uint32_t kMagic = 0x5446534D; // "MSFT"
constexpr int32_t kHeaderSize = 0x54;
constexpr int32_t kTypeInfoSize = 0x64;
constexpr int32_t kGuidEntrySize = 24;
constexpr int32_t kImpInfoSize = 12;
constexpr int32_t kRefRecordSize = 16;
constexpr int32_t kTypeDescSize = 8;
constexpr uint16_t kVtPtr = 26, kVtSafeArray = 27, kVtCArray = 28, kVtUserDefined = 29;
constexpr int kKindInterface = 3, kKindDispatch = 4, kKindCoclass = 5, kKindAlias = 6;
constexpr int32_t kImpInfoGuidFlag = 0x10000;

// A type library in memory, read with bounds checks.
class TypeLib {
public:
    explicit TypeLib(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {
        if (data_.size() < kHeaderSize || U32(0) != kMagic) {
            throw Failure("not a type library in the MSFT format");
        }
        count_ = I32(0x20);
        int32_t varflags = I32(0x14);
        offsetsPos_ = kHeaderSize + ((varflags & 0x100) ? 4 : 0);
        if (count_ < 0 || count_ > 0xFFFF) {
            throw Failure("bad number of types");
        }
        segDirPos_ = offsetsPos_ + 4 * count_;
        for (int s = 0; s < kSegCount; ++s) {
            segOffset_[s] = I32(segDirPos_ + 16 * s);
            segLength_[s] = I32(segDirPos_ + 16 * s + 4);
            if (segLength_[s] < 0 || (segLength_[s] > 0 && segOffset_[s] < 0) ||
                (segLength_[s] > 0 && static_cast<uint64_t>(segOffset_[s]) + segLength_[s] > data_.size())) {
                throw Failure("segment outside the file");
            }
        }
        for (int i = 0; i < count_; ++i) {
            if (TypeOffset(i) != i * kTypeInfoSize) {
                throw Failure("type records are not in order");
            }
        }
        if (segLength_[kSegTypeInfo] != count_ * kTypeInfoSize) {
            throw Failure("type record segment has the wrong size");
        }
    }

    int32_t I32(int64_t off) const {
        Check(off, 4);
        int32_t v;
        std::memcpy(&v, &data_[off], 4);
        return v;
    }
    uint32_t U32(int64_t off) const { return static_cast<uint32_t>(I32(off)); }
    int16_t I16(int64_t off) const {
        Check(off, 2);
        int16_t v;
        std::memcpy(&v, &data_[off], 2);
        return v;
    }
    uint16_t U16(int64_t off) const { return static_cast<uint16_t>(I16(off)); }
    void PutI32(int64_t off, int32_t v) {
        Check(off, 4);
        std::memcpy(&data_[off], &v, 4);
    }

    int32_t Count() const { return count_; }
    int32_t TypeOffset(int i) const { return I32(offsetsPos_ + 4 * i); }
    int64_t TypePos(int i) const { return int64_t{segOffset_[kSegTypeInfo]} + int64_t{i} * kTypeInfoSize; }
    int32_t SegOffset(int s) const { return segOffset_[s]; }
    int32_t SegLength(int s) const { return segLength_[s]; }
    int64_t OffsetsPos() const { return offsetsPos_; }
    int64_t SegDirPos() const { return segDirPos_; }
    const std::vector<uint8_t>& Data() const { return data_; }

    int Kind(int i) const { return I32(TypePos(i)) & 0xF; }
    int32_t MemOffset(int i) const { return I32(TypePos(i) + 4); }
    int32_t FuncCount(int i) const { return I32(TypePos(i) + 24) & 0xFFFF; }
    int32_t VarCount(int i) const { return (I32(TypePos(i) + 24) >> 16) & 0xFFFF; }
    int32_t PosGuid(int i) const { return I32(TypePos(i) + 44); }
    int32_t NameOffset(int i) const { return I32(TypePos(i) + 52); }
    int16_t ImplCount(int i) const { return I16(TypePos(i) + 76); }
    int64_t DataType1Pos(int i) const { return TypePos(i) + 84; }

    // The size of a type's block of member records: its length, the records, and three arrays
    // (member ids, names, record offsets) of one entry per member.
    int64_t MemberBlockSize(int i) const {
        int32_t members = FuncCount(i) + VarCount(i);
        if (members == 0) {
            return 0;
        }
        int32_t infoLength = I32(MemOffset(i));
        if (infoLength < 0) {
            throw Failure("bad member block");
        }
        return 4 + int64_t{infoLength} + 12 * int64_t{members};
    }

    std::string Name(int32_t off) const {
        if (off < 0 || off >= segLength_[kSegName]) {
            throw Failure("name outside the name table");
        }
        int64_t pos = int64_t{segOffset_[kSegName]} + off;
        int32_t length = I32(pos + 8) & 0xFF;
        Check(pos + 12, length);
        return std::string(reinterpret_cast<const char*>(&data_[pos + 12]), length);
    }

    std::string Guid(int32_t off) const {
        if (off < 0 || int64_t{off} + 16 > segLength_[kSegGuid]) {
            throw Failure("GUID outside the GUID table");
        }
        int64_t pos = int64_t{segOffset_[kSegGuid]} + off;
        Check(pos, 16);
        return std::string(reinterpret_cast<const char*>(&data_[pos]), 16);
    }

private:
    void Check(int64_t off, int64_t n) const {
        if (off < 0 || n < 0 || static_cast<uint64_t>(off) + n > data_.size()) {
            throw Failure("read outside the file");
        }
    }

    std::vector<uint8_t> data_;
    int32_t count_ = 0;
    int64_t offsetsPos_ = 0;
    int64_t segDirPos_ = 0;
    int32_t segOffset_[kSegCount] = {};
    int32_t segLength_[kSegCount] = {};
};

std::string Upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure("cannot read " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Written beside the target and renamed over it, so that a failed run leaves no half library.
    std::string temp = path + ".part";
    bool written;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        written = static_cast<bool>(out);
    }
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Failure("cannot write " + path);
    }
}

// What one type refers to: local types (by record offset), type descriptions and array
// descriptions (by segment offset).
struct References {
    std::set<int32_t> types;
    std::set<int32_t> typeDescs;
    std::set<int32_t> arrayDescs;
};

class ReferenceWalker {
public:
    explicit ReferenceWalker(const TypeLib& lib) : lib_(lib) {}

    // What type i uses; i must be a type of the library.

    References Of(int i) const {
        References refs;
        int kind = lib_.Kind(i);
        int32_t dataType1 = lib_.I32(lib_.DataType1Pos(i));
        if ((kind == kKindInterface || kind == kKindDispatch) && lib_.ImplCount(i) > 0) {
            Href(dataType1, refs);
        } else if (kind == kKindCoclass) {
            int guard = 0;
            for (int32_t ref = dataType1; ref != -1; ref = lib_.I32(RefPos(ref) + 12)) {
                if (++guard > 0xFFFF) {
                    throw Failure("reference list does not end");
                }
                Href(lib_.I32(RefPos(ref)), refs);
            }
        } else if (kind == kKindAlias) {
            Type(dataType1, refs);
        }
        int32_t funcs = lib_.FuncCount(i);
        int32_t members = funcs + lib_.VarCount(i);
        if (members == 0) {
            return refs;
        }
        int64_t pos = int64_t{lib_.MemOffset(i)} + 4;
        for (int32_t m = 0; m < members; ++m) {
            int32_t recordSize = lib_.I32(pos) & 0xFFFF;
            if (recordSize < (m < funcs ? 24 : 20)) {
                throw Failure("bad member record");
            }
            Type(lib_.I32(pos + 4), refs);
            if (m < funcs) {
                int32_t args = lib_.I16(pos + 20);
                if (args < 0 || 24 + 12 * args > recordSize) {
                    throw Failure("bad parameter list");
                }
                for (int32_t a = 0; a < args; ++a) {
                    Type(lib_.I32(pos + recordSize - 12 * (args - a)), refs);
                }
            }
            pos += recordSize;
        }
        return refs;
    }

private:
    int64_t RefPos(int32_t ref) const {
        if (ref < 0 || int64_t{ref} + kRefRecordSize > lib_.SegLength(kSegRefTab)) {
            throw Failure("reference outside the reference table");
        }
        return int64_t{lib_.SegOffset(kSegRefTab)} + ref;
    }

    // A reference to a type: an odd one names an import, an even one a type of the library.
    void Href(int32_t href, References& refs) const {
        if (href < 0 || (href & 1)) {
            return;
        }
        if (href % kTypeInfoSize != 0 || href / kTypeInfoSize >= lib_.Count()) {
            throw Failure("reference to a type that is not there");
        }
        refs.types.insert(href);
    }

    // A type is a basic type (negative) or the offset of a type description.
    void Type(int32_t type, References& refs, int depth = 0) const {
        if (type < 0) {
            return;
        }
        if (depth > 64 || int64_t{type} + kTypeDescSize > lib_.SegLength(kSegTypeDesc)) {
            throw Failure("bad type description");
        }
        refs.typeDescs.insert(type);
        int64_t pos = int64_t{lib_.SegOffset(kSegTypeDesc)} + type;
        uint16_t vt = lib_.U16(pos) & 0x0FFF;
        int32_t value = lib_.I32(pos + 4);
        if (vt == kVtPtr || vt == kVtSafeArray) {
            Type(value, refs, depth + 1);
        } else if (vt == kVtCArray) {
            if (value < 0 || int64_t{value} + 8 > lib_.SegLength(kSegArrayDesc)) {
                throw Failure("bad array description");
            }
            refs.arrayDescs.insert(value);
            Type(lib_.I32(int64_t{lib_.SegOffset(kSegArrayDesc)} + value), refs, depth + 1);
        } else if (vt == kVtUserDefined) {
            Href(value, refs);
        }
    }

    const TypeLib& lib_;
};

// A byte range of the input that the output leaves out.
struct Cut {
    int64_t begin;
    int64_t end;
};

int64_t MovedOffset(int64_t off, const std::vector<Cut>& cuts) {
    int64_t moved = off;
    for (const Cut& cut : cuts) {
        if (cut.end <= off) {
            moved -= cut.end - cut.begin;
        }
    }
    return moved;
}

// An interface of an imported library: its GUID and its library's.
struct ImportedInterface {
    std::string guid;
    std::string libid;
};

// The identifiers of the libraries that a library imports (its import-file records).
std::set<std::string> ImportedLibraries(const TypeLib& lib) {
    std::set<std::string> libids;
    for (int32_t off = 0; off + 14 <= lib.SegLength(kSegImpFiles);) {
        int64_t pos = int64_t{lib.SegOffset(kSegImpFiles)} + off;
        libids.insert(lib.Guid(lib.I32(pos)));
        int32_t nameLength = lib.U16(pos + 12) >> 2;
        off += (14 + nameLength + 3) & ~3;
    }
    return libids;
}

std::vector<uint8_t> Fix(const TypeLib& lib, const std::map<std::string, ImportedInterface>& imported) {
    const int32_t count = lib.Count();
    const std::set<std::string> importedLibraries = ImportedLibraries(lib);

    // Local copies of imported interfaces: the name of an interface of a library that this one
    // imports, and no GUID (the import took it) or the imported interface's GUID.
    std::map<int32_t, int32_t> retarget; // record offset of the copy -> import reference
    int first = count;
    for (int i = 0; i < count; ++i) {
        int kind = lib.Kind(i);
        if (kind != kKindInterface && kind != kKindDispatch) {
            continue;
        }
        auto found = imported.find(Upper(lib.Name(lib.NameOffset(i))));
        if (found == imported.end() || !importedLibraries.count(found->second.libid) ||
            (lib.PosGuid(i) != -1 && lib.Guid(lib.PosGuid(i)) != found->second.guid)) {
            continue;
        }
        int32_t href = -1;
        for (int32_t imp = 0; imp + kImpInfoSize <= lib.SegLength(kSegImpInfo); imp += kImpInfoSize) {
            int64_t pos = int64_t{lib.SegOffset(kSegImpInfo)} + imp;
            // widl leaves the GUID out of an import whose GUID a local copy took first.
            int32_t guid = lib.I32(pos + 8);
            if ((lib.I32(pos) & kImpInfoGuidFlag) && guid >= 0 && lib.Guid(guid) == found->second.guid) {
                href = imp | 1;
                break;
            }
        }
        if (href == -1) {
            throw Failure(
                "the library holds no import record of " + lib.Name(lib.NameOffset(i)) +
                " to refer to; list the coclass that uses it last, after a type that derives from it");
        }
        retarget[lib.TypeOffset(i)] = href;
        first = std::min(first, i);
    }
    if (retarget.empty()) {
        return lib.Data();
    }

    TypeLib fixed(lib.Data());
    auto retargetAt = [&](int64_t pos) {
        auto it = retarget.find(fixed.I32(pos));
        if (it != retarget.end()) {
            fixed.PutI32(pos, it->second);
        }
    };
    for (int32_t ref = 0; ref + kRefRecordSize <= fixed.SegLength(kSegRefTab); ref += kRefRecordSize) {
        retargetAt(int64_t{fixed.SegOffset(kSegRefTab)} + ref);
    }
    for (int32_t td = 0; td + kTypeDescSize <= fixed.SegLength(kSegTypeDesc); td += kTypeDescSize) {
        int64_t pos = int64_t{fixed.SegOffset(kSegTypeDesc)} + td;
        if ((fixed.U16(pos) & 0x0FFF) == kVtUserDefined) {
            retargetAt(pos + 4);
        }
    }
    for (int i = 0; i < count; ++i) {
        int kind = fixed.Kind(i);
        if ((kind == kKindInterface || kind == kKindDispatch) && fixed.ImplCount(i) > 0) {
            retargetAt(fixed.DataType1Pos(i));
        }
    }

    // The types from the first copy on go. None of the types that stay may use them, and each of
    // them must be a copy or be used by one: otherwise a type of the library would be lost.
    ReferenceWalker walker(fixed);
    References kept;
    for (int i = 0; i < first; ++i) {
        References refs = walker.Of(i);
        kept.types.insert(refs.types.begin(), refs.types.end());
        kept.typeDescs.insert(refs.typeDescs.begin(), refs.typeDescs.end());
        kept.arrayDescs.insert(refs.arrayDescs.begin(), refs.arrayDescs.end());
    }
    std::set<int32_t> reachable;
    std::vector<int32_t> pending;
    for (const auto& [offset, href] : retarget) {
        pending.push_back(offset);
    }
    while (!pending.empty()) {
        int32_t offset = pending.back();
        pending.pop_back();
        if (!reachable.insert(offset).second) {
            continue;
        }
        for (int32_t used : walker.Of(offset / kTypeInfoSize).types) {
            pending.push_back(used);
        }
    }
    for (int i = first; i < count; ++i) {
        int32_t offset = fixed.TypeOffset(i);
        if (kept.types.count(offset)) {
            throw Failure("a type that stays uses " + fixed.Name(fixed.NameOffset(i)));
        }
        if (!reachable.count(offset)) {
            throw Failure("type " + fixed.Name(fixed.NameOffset(i)) + " follows an imported copy");
        }
    }
    const int32_t removed = count - first;
    const int32_t keptEnd = first * kTypeInfoSize; // record offsets at or above this are gone

    // Trailing type and array descriptions that no type that stays uses go too; one in the middle
    // may stay unused, but not while it names a type that is gone.
    auto trailingUnused = [](int32_t length, int32_t entrySize, const std::set<int32_t>& used) {
        int32_t end = length;
        while (end >= entrySize && !used.count(end - entrySize)) {
            end -= entrySize;
        }
        return end;
    };
    int32_t typeDescEnd = trailingUnused(fixed.SegLength(kSegTypeDesc), kTypeDescSize, kept.typeDescs);
    int32_t arrayDescEnd = 0;
    for (int32_t td = 0; td < typeDescEnd; td += kTypeDescSize) {
        int64_t pos = int64_t{fixed.SegOffset(kSegTypeDesc)} + td;
        uint16_t vt = fixed.U16(pos) & 0x0FFF;
        int32_t value = fixed.I32(pos + 4);
        if (vt == kVtUserDefined && value >= keptEnd && (value & 1) == 0) {
            throw Failure("a type description that stays names a removed type");
        }
        if ((vt == kVtPtr || vt == kVtSafeArray) && value >= typeDescEnd) {
            throw Failure("a type description that stays points at a removed one");
        }
        if (vt == kVtCArray) {
            // Array descriptions differ in size: keep everything up to the end of the last one
            // that a remaining type description uses.
            if (value < 0 || int64_t{value} + 8 > fixed.SegLength(kSegArrayDesc)) {
                throw Failure("bad array description");
            }
            int32_t dims = fixed.U16(int64_t{fixed.SegOffset(kSegArrayDesc)} + value + 4);
            arrayDescEnd = std::max(arrayDescEnd, value + 8 + 8 * dims);
        }
    }
    arrayDescEnd = std::min(arrayDescEnd, fixed.SegLength(kSegArrayDesc));

    // Names and GUIDs of removed types no longer name a type.
    for (int32_t off = 0; off + 12 <= fixed.SegLength(kSegName);) {
        int64_t pos = int64_t{fixed.SegOffset(kSegName)} + off;
        int32_t href = fixed.I32(pos);
        if (href >= keptEnd && (href & 1) == 0) {
            fixed.PutI32(pos, -1);
        }
        off += 12 + (((fixed.I32(pos + 8) & 0xFF) + 3) & ~3);
    }
    for (int32_t off = 0; off + kGuidEntrySize <= fixed.SegLength(kSegGuid); off += kGuidEntrySize) {
        int64_t pos = int64_t{fixed.SegOffset(kSegGuid)} + off + 16;
        int32_t href = fixed.I32(pos);
        if (href >= keptEnd && (href & 1) == 0) {
            fixed.PutI32(pos, -1);
        }
    }
    int32_t dispatch = fixed.I32(0x4C);
    if (dispatch >= keptEnd && (dispatch & 1) == 0) {
        fixed.PutI32(0x4C, -1);
    }

    // Cut the bytes that go and move the file offsets that remain.
    std::vector<Cut> cuts;
    cuts.push_back({fixed.OffsetsPos() + 4 * first, fixed.OffsetsPos() + 4 * count});
    cuts.push_back({fixed.TypePos(first), fixed.TypePos(count)});
    if (typeDescEnd < fixed.SegLength(kSegTypeDesc)) {
        int64_t base = fixed.SegOffset(kSegTypeDesc);
        cuts.push_back({base + typeDescEnd, base + fixed.SegLength(kSegTypeDesc)});
    }
    if (arrayDescEnd < fixed.SegLength(kSegArrayDesc)) {
        int64_t base = fixed.SegOffset(kSegArrayDesc);
        cuts.push_back({base + arrayDescEnd, base + fixed.SegLength(kSegArrayDesc)});
    }
    for (int i = first; i < count; ++i) {
        int64_t size = fixed.MemberBlockSize(i);
        if (size > 0) {
            cuts.push_back({fixed.MemOffset(i), fixed.MemOffset(i) + size});
        }
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    for (size_t c = 1; c < cuts.size(); ++c) {
        if (cuts[c].begin < cuts[c - 1].end) {
            throw Failure("removed ranges overlap");
        }
    }

    fixed.PutI32(0x20, count - removed);
    for (int s = 0; s < kSegCount; ++s) {
        int64_t entry = fixed.SegDirPos() + 16 * s;
        int32_t length = fixed.SegLength(s);
        if (s == kSegTypeInfo) {
            length = first * kTypeInfoSize;
        } else if (s == kSegTypeDesc) {
            length = typeDescEnd;
        } else if (s == kSegArrayDesc) {
            length = arrayDescEnd;
        }
        fixed.PutI32(entry + 4, length);
        if (length == 0) {
            fixed.PutI32(entry, -1);
        } else {
            fixed.PutI32(entry, static_cast<int32_t>(MovedOffset(fixed.SegOffset(s), cuts)));
        }
    }
    for (int i = 0; i < first; ++i) {
        fixed.PutI32(fixed.TypePos(i) + 4, static_cast<int32_t>(MovedOffset(fixed.MemOffset(i), cuts)));
    }

    std::vector<uint8_t> result;
    const std::vector<uint8_t>& bytes = fixed.Data();
    result.reserve(bytes.size());
    int64_t at = 0;
    for (const Cut& cut : cuts) {
        result.insert(result.end(), bytes.begin() + at, bytes.begin() + cut.begin);
        at = cut.end;
    }
    result.insert(result.end(), bytes.begin() + at, bytes.end());
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kvtlbfix IN.tlb OUT.tlb [IMPORTED.tlb...]\n");
        return 2;
    }
    try {
        std::map<std::string, ImportedInterface> imported; // by upper-case name
        for (int a = 3; a < argc; ++a) {
            TypeLib lib(ReadFile(argv[a]));
            for (int i = 0; i < lib.Count(); ++i) {
                int kind = lib.Kind(i);
                if ((kind == kKindInterface || kind == kKindDispatch) && lib.PosGuid(i) >= 0) {
                    imported.emplace(Upper(lib.Name(lib.NameOffset(i))),
                                     ImportedInterface{lib.Guid(lib.PosGuid(i)), lib.Guid(lib.I32(0x08))});
                }
            }
        }
        TypeLib lib(ReadFile(argv[1]));
        WriteFile(argv[2], Fix(lib, imported));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvtlbfix: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
