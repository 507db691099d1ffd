// VARIANT: life (init, clear, copy) and conversion between the automation types.
//
// Conversions follow Windows' coercion rules: numbers convert to narrower numbers when the value
// fits (DISP_E_OVERFLOW otherwise), reals round to integers half to even, a boolean is -1 or 0,
// any non-zero number is VARIANT_TRUE, VT_EMPTY is zero or the empty string, VT_NULL converts to
// nothing but itself. Texts are read and written in the en-US form whatever the locale.
#include "comutil.h"
#include "oadate.h"

#include <oleauto.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The flag bits and the base type are checked apart. Vectors and reserved bits are refused
// whatever the base is, while VT_BYREF and VT_ARRAY may be combined with each other.
bool IsValidType(VARTYPE vt) {
    const VARTYPE extra = vt & ~VT_TYPEMASK;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (extra & (VT_VECTOR | VT_RESERVED))
        return false;
    if (!(base < VT_VOID || base == VT_RECORD || base == VT_CLSID) || base == 15)
        return false;
    // VT_EMPTY and VT_NULL carry no data, so there is nothing a reference could point at or an
    // array could hold.
    if ((extra & (VT_BYREF | VT_ARRAY)) && base <= VT_NULL)
        return false;
    return true;
}

// Copies the value of src (not by reference) into a fresh variant.
HRESULT CopyValue(const VARIANT& src, VARIANT* out) {
    VARIANT v;
    // The bytes are copied whole first, which settles plain scalars and references; the branches
    // below only replace or add a reference to what needs an owner.
    std::memcpy(&v, &src, sizeof(VARIANT));
    const VARTYPE vt = src.vt;
    if (vt & VT_BYREF) {
        // A reference is copied as a reference.
    } else if (vt & VT_ARRAY) {
        v.parray = nullptr;
        const HRESULT hr = SafeArrayCopy(src.parray, &v.parray);
        if (FAILED(hr))
            return hr;
    } else if (vt == VT_BSTR) {
        // A null BSTR stays null. Copying by byte length keeps embedded zero characters and an odd
        // number of bytes intact.
        if (src.bstrVal) {
            v.bstrVal =
                SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src.bstrVal), SysStringByteLen(src.bstrVal));
            if (!v.bstrVal)
                return E_OUTOFMEMORY;
        }
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        // VT_DISPATCH shares this branch because pdispVal lies in the same union slot and
        // IDispatch derives from IUnknown.
        if (src.punkVal)
            src.punkVal->AddRef();
    } else if (vt == VT_RECORD) {
        // VariantClear cannot release a record either, so none is handed out here.
        return DISP_E_BADVARTYPE;
    }
    *out = v;
    return S_OK;
}

// The value a by-reference variant refers to, copied into a fresh variant.
HRESULT CopyReferenced(const VARIANT& src, VARIANT* out) {
    const VARTYPE base = src.vt & ~VT_BYREF;
    if (!src.byref)
        return E_INVALIDARG;
    VARIANT v;
    VariantInit(&v);
    // A reference to a variant is followed one level. If that variant is itself a reference the
    // call fails, so the result is not a reference.
    if (base == VT_VARIANT) {
        if (src.pvarVal->vt & VT_BYREF)
            return E_INVALIDARG;
        return CopyValue(*src.pvarVal, out);
    }
    v.vt = base;
    if (base & VT_ARRAY) {
        v.parray = *src.pparray;
    } else if (base == VT_BSTR) {
        v.bstrVal = *src.pbstrVal;
    } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
        v.punkVal = *src.ppunkVal;
    } else if (base == VT_DECIMAL) {
        // A DECIMAL overlays the whole VARIANT, including vt, so this assignment overwrites the
        // type set above and it has to be set again afterwards.
        v.decVal = *src.pdecVal;
        v.vt = VT_DECIMAL;
    } else if (const size_t size = kvcom::ScalarSize(base)) {
        // The union members share one address, so copying the right number of bytes to llVal fills
        // whichever member base selects. A size of zero means base is not a scalar and ends in the
        // error below.
        std::memcpy(&v.llVal, src.byref, size);
    } else {
        return DISP_E_BADVARTYPE;
    }
    return CopyValue(v, out);
}

// --- numbers ------------------------------------------------------------------------------

struct Number {
    enum Kind { kSigned, kUnsigned, kReal } kind;
    int64_t i;
    uint64_t u;
    double d;
};

Number Signed(int64_t i) {
    return {Number::kSigned, i, 0, 0.0};
}
Number Unsigned(uint64_t u) {
    return {Number::kUnsigned, 0, u, 0.0};
}
Number Real(double d) {
    return {Number::kReal, 0, 0, d};
}

bool IsZero(const Number& n) {
    switch (n.kind) {
    case Number::kSigned:
        return n.i == 0;
    case Number::kUnsigned:
        return n.u == 0;
    default:
        return n.d == 0.0;
    }
}

double AsReal(const Number& n) {
    switch (n.kind) {
    case Number::kSigned:
        return double(n.i);
    case Number::kUnsigned:
        return double(n.u);
    default:
        return n.d;
    }
}

// Range-checks n against T before the cast and leaves *out alone on overflow. For T = uint8_t, 255
// passes while 256 and -1 give DISP_E_OVERFLOW.
template <class T> HRESULT ToInteger(const Number& n, T* out) {
    using L = std::numeric_limits<T>;
    switch (n.kind) {
    case Number::kSigned:
        // The lower bound is compared signed and the upper one unsigned, since the maximum of a
        // uint64_t does not fit int64_t. The test n.i > 0 keeps a negative number from turning
        // into a huge unsigned one.
        if (n.i < int64_t(L::min()) || (n.i > 0 && uint64_t(n.i) > uint64_t(L::max())))
            return DISP_E_OVERFLOW;
        *out = static_cast<T>(n.i);
        return S_OK;
    case Number::kUnsigned:
        if (n.u > uint64_t(L::max()))
            return DISP_E_OVERFLOW;
        *out = static_cast<T>(n.u);
        return S_OK;
    default: {
        // Half-way values go to the even neighbour, as Windows rounds.
        const double r = std::nearbyint(n.d);
        // The upper bound is the power of two just above the maximum, 128 for int8_t, because the
        // maximum of a 64-bit type is not exact as a double. Both tests are negated so that NaN,
        // which fails every comparison, is reported as overflow.
        if (!(r >= double(L::min())) || !(r < std::ldexp(1.0, L::digits)))
            return DISP_E_OVERFLOW;
        *out = static_cast<T>(r);
        return S_OK;
    }
    }
}

bool IsSpace(OLECHAR c) {
    return c == ' ' || (c >= 9 && c <= 13) || c == 0xA0;
}

// Reads a number in the en-US form: blanks, a sign, digits with "," as group separator, "." and
// an exponent ("e" or "d"), blanks. Integers without fraction or exponent are read exactly.
HRESULT ParseNumber(BSTR text, Number* out) {
    const UINT len = SysStringLen(text);
    UINT p = 0;
    while (p < len && IsSpace(text[p]))
        ++p;
    std::string digits;
    bool negative = false;
    if (p < len && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    bool any = false, integral = true;
    // A comma is accepted anywhere after the first digit and dropped; group sizes are not checked,
    // so "1,234" reads as 1234 and "1,2,3" as 123.
    while (p < len && ((text[p] >= '0' && text[p] <= '9') || (text[p] == ',' && any))) {
        if (text[p] != ',') {
            digits += char(text[p]);
            any = true;
        }
        ++p;
    }
    // Digits may be missing on one side of the point but not on both: "5." and ".5" are numbers,
    // "." fails the test on any below.
    if (p < len && text[p] == '.') {
        integral = false;
        digits += '.';
        ++p;
        while (p < len && text[p] >= '0' && text[p] <= '9') {
            digits += char(text[p++]);
            any = true;
        }
    }
    if (!any)
        return DISP_E_TYPEMISMATCH;
    // The exponent is read ahead with q and taken only when it has a digit. In "5e" the letter
    // stays unread, so the check for the end of the text rejects it. A "d" is stored as "e", the
    // form std::from_chars knows.
    if (p < len && (text[p] == 'e' || text[p] == 'E' || text[p] == 'd' || text[p] == 'D')) {
        UINT q = p + 1;
        std::string exponent = "e";
        if (q < len && (text[q] == '+' || text[q] == '-'))
            exponent += char(text[q++]);
        if (q < len && text[q] >= '0' && text[q] <= '9') {
            while (q < len && text[q] >= '0' && text[q] <= '9')
                exponent += char(text[q++]);
            digits += exponent;
            integral = false;
            p = q;
        }
    }
    while (p < len && IsSpace(text[p]))
        ++p;
    if (p != len)
        return DISP_E_TYPEMISMATCH;
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (integral) {
        uint64_t magnitude;
        // More digits than a uint64_t holds make this fail, and the text is then read as a double
        // below, as are negative numbers under -2^63.
        const auto r = std::from_chars(first, last, magnitude);
        if (r.ec == std::errc() && r.ptr == last) {
            if (!negative) {
                *out = Unsigned(magnitude);
                return S_OK;
            }
            // The magnitude 2^63 is a valid negative number but has no positive int64_t
            // counterpart to negate, so it is mapped to the minimum directly.
            if (magnitude <= uint64_t(1) << 63) {
                *out = Signed(magnitude == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min()
                                                             : -int64_t(magnitude));
                return S_OK;
            }
        }
    }
    double value = 0.0;
    const auto r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large does not fit.
        if (digits.find("e-") == std::string::npos)
            return DISP_E_OVERFLOW;
        *out = Real(0.0);
        return S_OK;
    }
    if (r.ec != std::errc() || r.ptr != last)
        return DISP_E_TYPEMISMATCH;
    *out = Real(negative ? -value : value);
    return S_OK;
}

// --- texts --------------------------------------------------------------------------------

BSTR MakeBstr(const std::string& ascii) {
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(ascii.size()));
    if (b)
        for (size_t i = 0; i < ascii.size(); ++i)
            b[i] = static_cast<OLECHAR>(static_cast<unsigned char>(ascii[i]));
    return b;
}

// Windows writes reals with 15 (VT_R8) or 7 (VT_R4) significant digits, exponents as "E+20".
std::string FormatReal(double d, int digits) {
    // Negative zero compares equal to zero too and is written "0", where the format below would
    // give "-0".
    if (d == 0.0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, d);
    return buffer;
}

std::string FormatDate(double date) {
    kvoa::DateParts t;
    if (!kvoa::SplitDate(date, &t))
        return std::string();
    char buffer[64];
    std::string text;
    // Midnight is left out after a date, so 5 March 2024 at 0:00 becomes "3/5/2024". Without a
    // written date the time always appears, and the value 0.0 reads "12:00:00 AM".
    const bool hasTime = t.hour || t.minute || t.second;
    // The day 30 December 1899 itself is not written: a time alone is a time of that day.
    if (!(t.year == 1899 && t.month == 12 && t.day == 30)) {
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", t.month, t.day, t.year);
        text = buffer;
        if (!hasTime)
            return text;
        text += ' ';
    }
    // Hours 0 and 12 are both shown as 12, and hour 13 as 1; AM or PM is chosen from the 24-hour
    // value.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, t.minute, t.second,
                  t.hour < 12 ? "AM" : "PM");
    return text + buffer;
}

OLECHAR Lower(OLECHAR c) {
    return c >= 'A' && c <= 'Z' ? OLECHAR(c - 'A' + 'a') : c;
}

// True when text (blanks around it ignored) is the word, compared without case.
bool IsWord(BSTR text, const char* word) {
    UINT len = SysStringLen(text), p = 0;
    while (p < len && IsSpace(text[p]))
        ++p;
    while (len > p && IsSpace(text[len - 1]))
        --len;
    const size_t n = std::strlen(word);
    if (len - p != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(text[p + i]) != OLECHAR(word[i]))
            return false;
    return true;
}

// The words are tried first, then the text is read as a number: "0.0" is false, "-2" is true, and
// a text that is neither returns the error of ParseNumber.
HRESULT ParseBool(BSTR text, VARIANT_BOOL* out) {
    if (IsWord(text, "true") || IsWord(text, "#true#")) {
        *out = VARIANT_TRUE;
        return S_OK;
    }
    if (IsWord(text, "false") || IsWord(text, "#false#")) {
        *out = VARIANT_FALSE;
        return S_OK;
    }
    Number n;
    const HRESULT hr = ParseNumber(text, &n);
    if (hr == DISP_E_OVERFLOW) {
        // Too large for a double, but certainly not zero.
        *out = VARIANT_TRUE;
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    *out = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

// Reads the date forms "M/D/Y", "Y-M-D" and a time "H:MM[:SS] [AM|PM]", each alone or a date
// followed by a time; a two-digit year is 1930 to 2029.
class DateReader {
public:
    explicit DateReader(BSTR text) : text_(text), len_(SysStringLen(text)) {}

    HRESULT Read(double* out) {
        Blanks();
        // These defaults are day zero of the automation date, so a time alone such as "6:00 AM"
        // becomes 0.25.
        int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
        bool haveDate = false;
        const UINT start = p_;
        int a, b, c;
        // A leading number may start a date or a time, and the separator after it decides. In
        // "3:30 PM" the 3 is followed by ":", so p_ goes back to start and the number is read
        // again as the hour.
        if (Int(&a) && (Peek() == '/' || Peek() == '-')) {
            const OLECHAR sep = Peek();
            ++p_;
            if (!Int(&b) || Peek() != sep)
                return DISP_E_TYPEMISMATCH;
            ++p_;
            const UINT yearAt = p_;
            if (!Int(&c))
                return DISP_E_TYPEMISMATCH;
            if (sep == '/') {
                month = a, day = b, year = c;
                // The count of digits decides, not the value: "1/2/29" is 2029 and "1/2/30" is
                // 1930, while "1/2/0029" stays year 29. The form with dashes takes the year as
                // written.
                if (p_ - yearAt <= 2)
                    year += year < 30 ? 2000 : 1900;
            } else {
                year = a, month = b, day = c;
            }
            haveDate = true;
            if (Peek() == 'T' || Peek() == 't')
                ++p_;
            Blanks();
        } else {
            p_ = start;
        }
        if (p_ < len_) {
            if (!Int(&hour))
                return DISP_E_TYPEMISMATCH;
            bool haveMinutes = false;
            if (Peek() == ':') {
                ++p_;
                if (!Int(&minute))
                    return DISP_E_TYPEMISMATCH;
                haveMinutes = true;
                if (Peek() == ':') {
                    ++p_;
                    if (!Int(&second))
                        return DISP_E_TYPEMISMATCH;
                }
            }
            Blanks();
            const bool am = Word("am"), pm = !am && Word("pm");
            // A bare number is not a time: "5 PM" is accepted, "5" is not.
            if (!haveMinutes && !am && !pm)
                return DISP_E_TYPEMISMATCH;
            if (am || pm) {
                if (hour < 1 || hour > 12)
                    return DISP_E_TYPEMISMATCH;
                // The remainder turns 12 into 0 before the half day is added, so 12 AM is hour 0,
                // 12 PM is 12 and 1 PM is 13.
                hour = hour % 12 + (pm ? 12 : 0);
            }
            Blanks();
            // Nothing may follow the time, which also rejects a longer word that merely starts
            // with "am" or "pm".
            if (p_ != len_ || hour > 23 || minute > 59 || second > 59)
                return DISP_E_TYPEMISMATCH;
        } else if (!haveDate) {
            return DISP_E_TYPEMISMATCH;
        }
        // The month is tested before DaysIn is called, because DaysIn uses it as an array index.
        if (haveDate && (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)))
            return DISP_E_TYPEMISMATCH;
        return kvoa::MakeDate(year, month, day, hour, minute, second, out) ? S_OK : DISP_E_OVERFLOW;
    }

private:
    static int DaysIn(int year, int month) {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : days[month - 1];
    }
    // Returns 0 at the end of the text, which matches none of the separators, so callers need no
    // length check.
    OLECHAR Peek() const { return p_ < len_ ? text_[p_] : 0; }
    void Blanks() {
        while (p_ < len_ && IsSpace(text_[p_]))
            ++p_;
    }
    // Reads one to five digits, so value cannot overflow. A sixth digit makes it fail, as does
    // having none; *out is written in either case and p_ may have moved.
    bool Int(int* out) {
        const UINT start = p_;
        int value = 0;
        while (p_ < len_ && text_[p_] >= '0' && text_[p_] <= '9' && p_ - start < 5)
            value = value * 10 + (text_[p_++] - '0');
        *out = value;
        return p_ > start && !(p_ < len_ && text_[p_] >= '0' && text_[p_] <= '9');
    }
    // Moves p_ only when the whole word matches, so after a failed "am" the same place can be
    // tried for "pm". The word must be in lower case.
    bool Word(const char* w) {
        const size_t n = std::strlen(w);
        if (p_ + n > len_)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (Lower(text_[p_ + i]) != OLECHAR(w[i]))
                return false;
        p_ += static_cast<UINT>(n);
        return true;
    }

    BSTR text_;
    UINT len_;
    UINT p_ = 0;
};

// --- conversion ---------------------------------------------------------------------------

bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The numeric value of a scalar source; DISP_E_TYPEMISMATCH for types without one.
HRESULT NumberOf(const VARIANT& s, Number* n) {
    switch (s.vt) {
    case VT_EMPTY:
        *n = Signed(0);
        return S_OK;
    case VT_I1:
        *n = Signed(s.cVal);
        return S_OK;
    case VT_I2:
        *n = Signed(s.iVal);
        return S_OK;
    case VT_BOOL:
        *n = Signed(s.boolVal);
        return S_OK;
    case VT_I4:
        *n = Signed(s.lVal);
        return S_OK;
    case VT_INT:
        *n = Signed(s.intVal);
        return S_OK;
    case VT_I8:
        *n = Signed(s.llVal);
        return S_OK;
    case VT_UI1:
        *n = Unsigned(s.bVal);
        return S_OK;
    case VT_UI2:
        *n = Unsigned(s.uiVal);
        return S_OK;
    case VT_UI4:
        *n = Unsigned(s.ulVal);
        return S_OK;
    case VT_UINT:
        *n = Unsigned(s.uintVal);
        return S_OK;
    case VT_UI8:
        *n = Unsigned(s.ullVal);
        return S_OK;
    case VT_R4:
        *n = Real(s.fltVal);
        return S_OK;
    case VT_R8:
        *n = Real(s.dblVal);
        return S_OK;
    case VT_DATE:
        *n = Real(s.date);
        return S_OK;
    case VT_BSTR:
        return ParseNumber(s.bstrVal, n);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT StoreInteger(const Number& n, VARTYPE vt, VARIANT* out) {
    switch (vt) {
    case VT_I1: {
        // An int8_t stands in between because whether plain char is signed, and so its range,
        // depends on the compiler.
        int8_t v = 0;
        const HRESULT hr = ToInteger(n, &v);
        out->cVal = static_cast<CHAR>(v);
        return hr;
    }
    case VT_I2:
        return ToInteger(n, &out->iVal);
    case VT_I4:
        return ToInteger(n, &out->lVal);
    case VT_INT:
        return ToInteger(n, &out->intVal);
    case VT_I8:
        return ToInteger(n, &out->llVal);
    case VT_UI1:
        return ToInteger(n, &out->bVal);
    case VT_UI2:
        return ToInteger(n, &out->uiVal);
    case VT_UI4:
        return ToInteger(n, &out->ulVal);
    case VT_UINT:
        return ToInteger(n, &out->uintVal);
    case VT_UI8:
        return ToInteger(n, &out->ullVal);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToText(const VARIANT& s, USHORT flags, BSTR* out) {
    std::string text;
    switch (s.vt) {
    case VT_EMPTY:
        break;
    case VT_BOOL:
        // Either flag gives the same English words; without them VARIANT_TRUE is written "-1".
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            text = s.boolVal ? "True" : "False";
        else
            text = std::to_string(s.boolVal);
        break;
    case VT_R4:
        text = FormatReal(s.fltVal, 7);
        break;
    case VT_R8:
        text = FormatReal(s.dblVal, 15);
        break;
    case VT_DATE:
        if (!(s.date >= kvoa::kDateMin && s.date < kvoa::kDateMax + 1.0))
            return DISP_E_OVERFLOW;
        text = FormatDate(s.date);
        break;
    default: {
        Number n;
        if (!IsIntegerType(s.vt) || FAILED(NumberOf(s, &n)))
            return DISP_E_TYPEMISMATCH;
        // Each kind is printed from its own field, so a VT_UI8 above the signed range keeps its
        // full value and gets no minus sign.
        text = n.kind == Number::kSigned ? std::to_string(n.i) : std::to_string(n.u);
        break;
    }
    }
    *out = MakeBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ValueProperty(IDispatch* dispatch, LCID lcid, VARIANT* value) {
    if (!dispatch)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VariantInit(value);
    return dispatch->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, value, nullptr,
                            nullptr);
}

HRESULT Coerce(const VARIANT& s, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out);

HRESULT CoerceArray(const VARIANT& s, VARTYPE vt, VARIANT* out) {
    if (s.vt == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
        // The bytes of a one-dimensional byte array become the bytes of the string.
        SAFEARRAY* psa = s.parray;
        if (!psa || psa->cDims != 1)
            return DISP_E_TYPEMISMATCH;
        out->bstrVal = SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), psa->rgsabound[0].cElements);
        if (!out->bstrVal)
            return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        return S_OK;
    }
    // The other direction copies the string's bytes, not its characters: two characters give an
    // array of four elements. A null string has length zero and gives an empty array.
    if (s.vt == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
        const UINT bytes = SysStringByteLen(s.bstrVal);
        SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, bytes);
        if (!psa)
            return E_OUTOFMEMORY;
        if (bytes)
            std::memcpy(psa->pvData, s.bstrVal, bytes);
        out->vt = vt;
        out->parray = psa;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Converts s, which must not be a reference, into a fresh variant. The special cases come first
// and each returns, so their order matters; what remains at the end is a number. The type in out
// is set last, so on failure out is VT_EMPTY and the caller need not clear it.
HRESULT Coerce(const VARIANT& s, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    if (s.vt == vt)
        return CopyValue(s, out);
    // Arrays of the same type were copied above. With different types, only the byte array and
    // string pair is converted.
    if ((s.vt | vt) & VT_ARRAY)
        return CoerceArray(s, vt, out);
    if (vt == VT_EMPTY || vt == VT_NULL) {
        if (s.vt == VT_NULL || s.vt == VT_ERROR || s.vt > VT_UINT)
            return DISP_E_TYPEMISMATCH;
        out->vt = vt;
        return S_OK;
    }
    if (s.vt == VT_NULL || s.vt == VT_ERROR || vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (s.vt == VT_EMPTY) {
            out->vt = vt;
            return S_OK;
        }
        if (s.vt != VT_UNKNOWN && s.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        if (!s.punkVal) {
            out->vt = vt;
            return S_OK;
        }
        void* p = nullptr;
        // QueryInterface returns a pointer with its own reference, which passes to out and is
        // released when that variant is cleared.
        const HRESULT hr = s.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p);
        if (FAILED(hr))
            return hr;
        out->vt = vt;
        out->punkVal = static_cast<IUnknown*>(p);
        return S_OK;
    }
    if (s.vt == VT_DISPATCH) {
        // An object converts through its value property.
        if (flags & VARIANT_NOVALUEPROP)
            return DISP_E_TYPEMISMATCH;
        VARIANT value;
        HRESULT hr = ValueProperty(s.pdispVal, lcid, &value);
        // The value is converted by the same rules, but with the flag added and a further object
        // refused, so the recursion goes one level deep.
        if (SUCCEEDED(hr))
            hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH
                                         : Coerce(value, lcid, flags | VARIANT_NOVALUEPROP, vt, out);
        VariantClear(&value);
        return hr;
    }
    if (s.vt == VT_UNKNOWN || s.vt == VT_CY || s.vt == VT_DECIMAL || s.vt == VT_RECORD || s.vt == VT_VARIANT)
        return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        BSTR text = nullptr;
        const HRESULT hr = ToText(s, flags, &text);
        if (FAILED(hr))
            return hr;
        out->vt = VT_BSTR;
        out->bstrVal = text;
        return S_OK;
    }
    if (vt == VT_BOOL) {
        VARIANT_BOOL b = VARIANT_FALSE;
        if (s.vt == VT_BSTR) {
            const HRESULT hr = ParseBool(s.bstrVal, &b);
            if (FAILED(hr))
                return hr;
        } else {
            Number n;
            const HRESULT hr = NumberOf(s, &n);
            if (FAILED(hr))
                return hr;
            b = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        }
        out->vt = VT_BOOL;
        out->boolVal = b;
        return S_OK;
    }
    // A text is read as a date or time only, never as a day count: "45000" is a type mismatch
    // here, although the number 45000 converts to a date.
    if (vt == VT_DATE && s.vt == VT_BSTR) {
        double date;
        const HRESULT hr = DateReader(s.bstrVal).Read(&date);
        if (FAILED(hr))
            return hr;
        out->vt = VT_DATE;
        out->date = date;
        return S_OK;
    }

    Number n;
    HRESULT hr = NumberOf(s, &n);
    if (FAILED(hr))
        return hr;
    // Without this step -1 would overflow every unsigned type. The value is widened with its sign
    // and then cut to the target's width, which gives 65535 for VT_UI2.
    if (s.vt == VT_BOOL && (vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT || vt == VT_UI8)) {
        // An unsigned target takes the boolean's bits: VARIANT_TRUE is 255 as VT_UI1.
        const int64_t bits = s.boolVal;
        const uint64_t mask = vt == VT_UI1   ? 0xFFu
                              : vt == VT_UI2 ? 0xFFFFu
                              : vt == VT_UI8 ? ~0ull
                                             : 0xFFFFFFFFu;
        n = Unsigned(uint64_t(bits) & mask);
    }
    switch (vt) {
    case VT_R4: {
        const double d = AsReal(n);
        // Infinity and NaN pass through to the float; a finite value beyond FLT_MAX is an overflow
        // rather than becoming infinite.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8:
        out->dblVal = AsReal(n);
        break;
    case VT_DATE: {
        const double d = AsReal(n);
        // Both limits are exclusive, and the negated test turns NaN into an overflow as well.
        if (!(d > kvoa::kDateMin - 1.0 && d < kvoa::kDateMax + 1.0))
            return DISP_E_OVERFLOW;
        out->date = d;
        break;
    }
    default:
        if (!IsIntegerType(vt))
            return DISP_E_TYPEMISMATCH;
        hr = StoreInteger(n, vt, out);
        if (FAILED(hr)) {
            VariantInit(out);
            return hr;
        }
        break;
    }
    out->vt = vt;
    return S_OK;
}

} // namespace

// Sets the type and reserved words without reading or releasing anything, and leaves the data
// bytes as they are. It is meant for fresh memory: on a variant that owns a string, array or
// object it would leak it.
STDAPI_(void) VariantInit(VARIANTARG* pvarg) {
    if (!pvarg)
        return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

STDAPI VariantClear(VARIANTARG* pvarg) {
    if (!pvarg)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!IsValidType(vt) || vt == VT_RECORD)
        return DISP_E_BADVARTYPE;
    // A reference owns nothing, so what it points to is left alone and only the type is reset.
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            // When the array cannot be destroyed, the variant keeps its type and still describes
            // it. The callers below depend on this error and then leave their destination
            // unreplaced.
            if (FAILED(hr))
                return hr;
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (pvarg->punkVal)
                pvarg->punkVal->Release();
        }
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (!IsValidType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    // Copying onto itself is a success without any work.
    if (pvargDest == pvargSrc)
        return S_OK;
    // Copy first: the source may live inside what the destination owns.
    VARIANT copy;
    HRESULT hr = CopyValue(*pvargSrc, &copy);
    if (FAILED(hr))
        return hr;
    // If the destination cannot be cleared it is not overwritten, and the new copy is released
    // again. Otherwise the bytes of copy are moved over, ownership included, so copy must not be
    // cleared afterwards.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc)
        return E_INVALIDARG;
    if (!IsValidType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    if (!(pvargSrc->vt & VT_BYREF))
        return VariantCopy(pvarDest, pvargSrc);
    VARIANT copy;
    // The referenced value is copied before the destination is cleared, since the reference may
    // point into the destination or the two arguments may be the same variant.
    HRESULT hr = CopyReferenced(*pvargSrc, &copy);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvarDest = copy;
    return S_OK;
}

// Follows a reference, converts the value with Coerce and replaces the destination last, so a
// failed conversion leaves the destination as it was. The lcid is used only when an object is
// asked for its value property; texts do not depend on it.
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                           VARTYPE vt) {
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    if (!IsValidType(pvarSrc->vt) || !IsValidType(vt))
        return DISP_E_BADVARTYPE;
    // A converted value has no variable of its own that a reference could point to.
    if (vt & VT_BYREF)
        return DISP_E_TYPEMISMATCH;
    // Work on the value itself, then replace the destination, which may be the source.
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, pvarSrc);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    hr = Coerce(value, lcid, wFlags, vt, &result);
    // The temporary goes away whether or not the conversion worked, so result must never share a
    // string, array or uncounted object pointer with it.
    VariantClear(&value);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}

STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
