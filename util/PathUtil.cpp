#include "PathUtil.h"

namespace {

size_t Length(const WCHAR* text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

bool IsWebAddress(const WCHAR* base, size_t length) {
    if (length < 4) {
        return false;
    }
    const WCHAR lower[] = u"http";
    const WCHAR upper[] = u"HTTP";
    bool isLower = true;
    bool isUpper = true;
    for (size_t i = 0; i < 4; ++i) {
        isLower = isLower && base[i] == lower[i];
        isUpper = isUpper && base[i] == upper[i];
    }
    return isLower || isUpper;
}

} // namespace

WCHAR* AppendPathOrUrl(WCHAR* destination, const WCHAR* base, const WCHAR* name) {
    if (destination == nullptr) {
        return nullptr;
    }
    const size_t baseLength = Length(base);
    const size_t nameLength = Length(name);
    WCHAR separator = 0;
    if (baseLength > 0) {
        separator = IsWebAddress(base, baseLength) ? u'/' : u'\\';
        if (base[baseLength - 1] == separator) {
            separator = 0;
        }
    }
    const size_t total = baseLength + (separator != 0 ? 1 : 0) + nameLength;
    if (total >= MAX_PATH) {
        // A cut path would name another file: refuse the join instead.
        destination[0] = 0;
        return destination;
    }
    size_t at = 0;
    for (size_t i = 0; i < baseLength; ++i) {
        destination[at++] = base[i];
    }
    if (separator != 0) {
        destination[at++] = separator;
    }
    for (size_t i = 0; i < nameLength; ++i) {
        destination[at++] = name[i];
    }
    destination[at] = 0;
    return destination;
}
