// kvhostgen: reads interface definitions (.idl) and writes the C++ that lets host scripts call
// every method of them: one table entry per interface and method, in slot order, with each
// parameter's name, declared type and kind, and a thunk that makes the call through the
// interface's method table with the arguments a script gave. With --fake it also writes
// recording implementations of chosen interfaces (used by the tests as a filter double).
//
//   kvhostgen --idl A.idl [--idl B.idl ...] --dispatch OUT.cpp
//             [--require I1,I2,...] [--fake OUT.h --fake-interfaces I1,I2,...]
//
// Generating both from the definitions means a method added to an interface cannot be left
// out of the scripts: --require names the interfaces whose every method must be callable, and
// the tool fails when one of them has a parameter it cannot express.
//
// The sizes of pointer arguments (how many elements a LONG*, double* or unsigned char* points
// at) are not part of the definitions; the table kSizes below gives them as products of other
// parameters and constants. Every array parameter of a required interface must be listed there.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Sizes of array parameters: "Interface.Method.Param" = product of parameter names and numbers.

struct SizeRule {
    const char* key;
    const char* product;
};

const SizeRule kSizes[] = {
    {"IKvSaveRasterData.CreateRasterStorage.ColorTable", "NoColors"},
    {"IKvSaveRasterData.AddScanline1.Scanlines", "NoLines*BytesPerLine"},
    {"IKvSaveRasterData.AddScanline2.BytesPerLine", "NoLines"},
    {"IKvSaveRasterData.AddScanline2.Scanlines", "BufferSize"},
    {"IKvSaveRasterData.StartPolyClipRegion.Region", "2*NoPoints"},
    {"IKvSaveRasterData.StartPolyClipRegion.pPolys", "lPolys"},
    {"IKvSaveRasterData.AppendPolyClipRegion.Region", "2*NoPoints"},
    {"IKvSaveRasterData.AppendPolyClipRegion.pPolys", "lPolys"},
    {"IKvSaveVectorData.AppendPolygon.Polygon", "2*NoPoints"},
    {"IKvSaveVectorData.AppendPolyPolygon.PointsPerPolygon", "NoPolygons"},
    {"IKvSaveVectorData.AppendPolyPolygon.Polygons", "2*TotalPoints"},
    {"IKvSaveVectorData.AppendBezier.Bezier", "2*NoPoints"},
    {"IKvSaveVectorData.StartClipRegion.Region", "2*NoPoints"},
    {"IKvSaveVectorData.AppendClipRegion.Region", "2*NoPoints"},
    {"IKvSaveVectorData.AppendDib.DibData", "BufferSize"},
    {"IKvSaveVectorData.AppendLogFont.LogFont", "StructSize"},
    {"IKvSaveVectorData.AppendLineDash.DashList", "NumDash"},
    {"IKvSaveVectorData.DefineFillPattern.Pattern", "BufferSize"},
    {"IKvSaveVectorDataD.AppendLineDash.DashList", "NumDash"},
    {"IKvSaveVectorDataD.DefineFillPattern.Pattern", "BufferSize"},
    {"IKvSaveVectorDataD.AppendPolygon.Polygon", "2*NoPoints"},
    {"IKvSaveVectorDataD.AppendPolyPolygon.PointsPerPolygon", "NoPolygons"},
    {"IKvSaveVectorDataD.AppendPolyPolygon.Polygons", "2*TotalPoints"},
    {"IKvSaveVectorDataD.AppendBezier.Bezier", "2*NoPoints"},
    {"IKvSaveVectorDataD.AppendDib.DibData", "BufferSize"},
    {"IKvSaveVectorDataD.AppendLogFont.LogFont", "StructSize"},
    {"IKvSaveVectorDataD.AppendMeta.Metadata", "BufferSize"},
    {"IKvSaveVectorDataD.StartClipRegion.Region", "2*NoPoints"},
    {"IKvSaveVectorDataD.AppendClipRegion.Region", "2*NoPoints"},
    {"IKvSaveVectorDataD.AppendFillPattern.Pattern", "BufferSize"},
    {"IKvSaveVectorDataD.AppendLineArray.plLines", "4*lNoLines"},
    {"IKvSaveVectorDataD.AppendDotArray.plDots", "2*lNoDots"},
    // The host's descriptor transforms arrays of points in place.
    {"IKvDescriptorNative.TransformPoints2D.Points", "2*NoPoints"},
    {"IKvDescriptorNative.TransformPoints3D.Points", "3*NoPoints"},
    {"IKvDescriptorNative.TransformPoints3F.Points", "3*NoPoints"},
    {"IKvDescriptorNative.TransformPoints2D_D.Points", "2*NoPoints"},
    {"IKvDescriptorNative.TransformPoints3FByGivenMarix.Points", "3*NoPoints"},
};

// ---------------------------------------------------------------------------------------------
// Tokens of an interface definition.

struct Token {
    enum Kind { Ident, Number, String, Punct, End } kind = End;
    std::string text;
    int line = 0;
};

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
    throw Failure{file + ":" + std::to_string(line) + ": " + what};
}

std::vector<Token> Tokenize(const std::string& file, const std::string& text) {
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    bool lineStart = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
            ++i;
            continue;
        }
        if (lineStart && c == '#') { // preprocessor lines are not used by these definitions
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                Fail(file, line, "comment without its end");
            for (size_t k = i; k < end; ++k)
                if (text[k] == '\n')
                    ++line;
            i = end + 2;
            continue;
        }
        Token t;
        t.line = line;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            t.kind = Token::Ident;
            t.text = text.substr(i, j - i);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.'))
                ++j;
            t.kind = Token::Number;
            t.text = text.substr(i, j - i);
            i = j;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') {
                if (text[j] == '\\')
                    ++j;
                ++j;
            }
            if (j >= text.size())
                Fail(file, line, "string without its closing quote");
            t.kind = Token::String;
            t.text = text.substr(i + 1, j - i - 1);
            i = j + 1;
        } else {
            t.kind = Token::Punct;
            t.text = std::string(1, c);
            ++i;
        }
        out.push_back(t);
    }
    Token end;
    end.line = line;
    out.push_back(end);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The parsed definitions.

struct Attribute {
    std::string name;
    std::string argument; // the text between the parentheses, if any
};

struct Param {
    std::vector<Attribute> attributes;
    std::vector<std::string> typeWords; // base type words, without const and the stars
    int stars = 0;
    std::string name;
    int fixedCount = 0; // name[16]
    bool Has(const char* a) const {
        for (const Attribute& x : attributes)
            if (x.name == a)
                return true;
        return false;
    }
    std::string Arg(const char* a) const {
        for (const Attribute& x : attributes)
            if (x.name == a)
                return x.argument;
        return {};
    }
    std::string BaseType() const {
        std::string s;
        for (const std::string& w : typeWords)
            s += (s.empty() ? "" : " ") + w;
        return s;
    }
    std::string DeclaredType() const {
        std::string s = BaseType();
        for (int k = 0; k < stars; ++k)
            s += "*";
        if (fixedCount)
            s += "[" + std::to_string(fixedCount) + "]";
        return s;
    }
};

struct Method {
    std::string name; // as the C++ header names it (get_X / put_X for properties)
    std::vector<Param> params;
    int line = 0;
};

struct Interface {
    std::string name;
    std::string base;
    std::string file;
    std::vector<Method> methods;
};

struct EnumConstant {
    std::string name;
    long long value;
    std::string enumName;
};

struct Definitions {
    std::vector<Interface> interfaces;
    std::vector<EnumConstant> constants;
    std::set<std::string> enums;
};

class Parser {
public:
    Parser(std::string file, std::vector<Token> tokens, Definitions& defs)
        : file_(std::move(file)), t_(std::move(tokens)), defs_(defs) {}

    void Run() { Top(false); }

private:
    const Token& Peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
    const Token& Next() {
        const Token& t = t_[pos_];
        if (pos_ + 1 < t_.size())
            ++pos_;
        return t;
    }
    bool Is(const char* text) const { return Peek().kind != Token::End && Peek().text == text; }
    void Expect(const char* text) {
        if (!Is(text))
            Fail(file_, Peek().line, std::string("expected '") + text + "', found '" + Peek().text + "'");
        Next();
    }
    std::string Ident() {
        if (Peek().kind != Token::Ident)
            Fail(file_, Peek().line, "expected a name, found '" + Peek().text + "'");
        return Next().text;
    }
    // Skips a balanced group that starts at the current token ( ( [ or { ).
    void SkipGroup() {
        int depth = 0;
        do {
            const Token& t = Next();
            if (t.kind == Token::End)
                Fail(file_, t.line, "unbalanced brackets");
            if (t.kind == Token::Punct && (t.text == "(" || t.text == "[" || t.text == "{"))
                ++depth;
            if (t.kind == Token::Punct && (t.text == ")" || t.text == "]" || t.text == "}"))
                --depth;
        } while (depth > 0);
    }
    // Skips to the ';' that ends a declaration, over balanced groups.
    void SkipDeclaration() {
        while (!Is(";")) {
            if (Peek().kind == Token::End)
                Fail(file_, Peek().line, "declaration without ';'");
            if (Is("(") || Is("[") || Is("{"))
                SkipGroup();
            else
                Next();
        }
        Next();
    }

    std::vector<Attribute> Attributes() {
        std::vector<Attribute> out;
        Expect("[");
        while (!Is("]")) {
            Attribute a;
            a.name = Ident();
            if (Is("(")) {
                Next();
                int depth = 1;
                while (depth > 0) {
                    const Token& t = Next();
                    if (t.kind == Token::End)
                        Fail(file_, t.line, "attribute without ')'");
                    if (t.text == "(")
                        ++depth;
                    if (t.text == ")" && --depth == 0)
                        break;
                    a.argument += (a.argument.empty() ? "" : " ") + t.text;
                }
            }
            out.push_back(a);
            if (Is(","))
                Next();
            else if (!Is("]"))
                Fail(file_, Peek().line, "expected ',' or ']' in attributes");
        }
        Next();
        return out;
    }

    void Top(bool inLibrary) {
        for (;;) {
            if (Peek().kind == Token::End) {
                if (inLibrary)
                    Fail(file_, Peek().line, "library without its closing '}'");
                return;
            }
            if (inLibrary && Is("}")) {
                Next();
                if (Is(";"))
                    Next();
                return;
            }
            std::vector<Attribute> attrs;
            if (Is("["))
                attrs = Attributes();
            if (Is(";")) {
                Next();
            } else if (Is("import") || Is("importlib") || Is("cpp_quote")) {
                SkipDeclaration();
            } else if (Is("typedef")) {
                Next();
                if (Is("["))
                    Attributes();
                if (Is("enum"))
                    Enum();
                else
                    SkipDeclaration();
            } else if (Is("enum")) {
                Enum();
            } else if (Is("interface")) {
                InterfaceDecl();
            } else if (Is("library")) {
                Next();
                Ident();
                Expect("{");
                Top(true);
            } else if (Is("coclass") || Is("dispinterface") || Is("module") || Is("struct") || Is("union")) {
                Next();
                Ident();
                if (Is("{"))
                    SkipGroup();
                if (Is(";"))
                    Next();
            } else {
                Fail(file_, Peek().line, "unexpected '" + Peek().text + "'");
            }
        }
    }

    void Enum() {
        Expect("enum");
        std::string name;
        if (Peek().kind == Token::Ident)
            name = Ident();
        Expect("{");
        long long next = 0;
        while (!Is("}")) {
            EnumConstant c;
            c.name = Ident();
            if (Is("=")) {
                Next();
                bool negative = false;
                if (Is("-")) {
                    negative = true;
                    Next();
                }
                if (Peek().kind != Token::Number)
                    Fail(file_, Peek().line, "enumeration values must be numbers");
                next = std::stoll(Next().text, nullptr, 0);
                if (negative)
                    next = -next;
            }
            c.value = next++;
            c.enumName = name;
            defs_.constants.push_back(c);
            if (Is(","))
                Next();
        }
        Next();
        if (Peek().kind == Token::Ident) { // the typedef name
            name = Ident();
            for (EnumConstant& c : defs_.constants)
                if (c.enumName.empty())
                    c.enumName = name;
        }
        if (!name.empty())
            defs_.enums.insert(name);
        Expect(";");
    }

    void InterfaceDecl() {
        Expect("interface");
        Interface itf;
        itf.name = Ident();
        itf.file = file_;
        if (Is(";")) { // a forward declaration
            Next();
            return;
        }
        Expect(":");
        itf.base = Ident();
        Expect("{");
        while (!Is("}")) {
            std::vector<Attribute> attrs;
            if (Is("["))
                attrs = Attributes();
            Method m;
            m.line = Peek().line;
            const std::string ret = Ident();
            if (ret != "HRESULT")
                Fail(file_, m.line, "method does not return HRESULT");
            m.name = Ident();
            for (const Attribute& a : attrs) {
                if (a.name == "propget")
                    m.name = "get_" + m.name;
                else if (a.name == "propput")
                    m.name = "put_" + m.name;
                else if (a.name == "propputref")
                    m.name = "putref_" + m.name;
            }
            Expect("(");
            if (Is("void") && Peek(1).text == ")")
                Next();
            while (!Is(")")) {
                m.params.push_back(ParamDecl());
                if (Is(","))
                    Next();
                else if (!Is(")"))
                    Fail(file_, Peek().line, "expected ',' or ')' in the parameters of " + m.name);
            }
            Next();
            Expect(";");
            itf.methods.push_back(m);
        }
        Next();
        if (Is(";"))
            Next();
        defs_.interfaces.push_back(itf);
    }

    Param ParamDecl() {
        Param p;
        if (Is("["))
            p.attributes = Attributes();
        std::vector<std::string> words;
        while (!Is(",") && !Is(")") && !Is("[")) {
            const Token& t = Next();
            if (t.kind == Token::End)
                Fail(file_, t.line, "parameter list without ')'");
            if (t.text == "*")
                ++p.stars;
            else if (t.text != "const")
                words.push_back(t.text);
        }
        if (Is("[")) {
            Next();
            if (Peek().kind != Token::Number)
                Fail(file_, Peek().line, "array bound must be a number");
            p.fixedCount = std::stoi(Next().text);
            Expect("]");
        }
        static const std::set<std::string> typeWords = {"unsigned", "signed", "char",  "short",
                                                        "int",      "long",   "hyper", "float",
                                                        "double",   "struct", "enum"};
        if (words.size() > 1 && !typeWords.count(words.back())) {
            p.name = words.back();
            words.pop_back();
        }
        p.typeWords = words;
        if (words.empty())
            Fail(file_, Peek().line, "parameter without a type");
        return p;
    }

    std::string file_;
    std::vector<Token> t_;
    size_t pos_ = 0;
    Definitions& defs_;
};

// ---------------------------------------------------------------------------------------------
// What each parameter is for a script.

enum class Kind {
    Int,
    Float,
    Double,
    Bool16,
    Bstr,
    Variant,
    Object,
    Ints,
    Floats,
    Doubles,
    Bytes,
    OutObject,
    OutInt,
    OutBool16,
    OutDouble,
    OutBstr,
    OutVariant,
    InOutInt,
    InOutDouble,
    Unsupported
};

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Int:
        return "Int";
    case Kind::Float:
        return "Float";
    case Kind::Double:
        return "Double";
    case Kind::Bool16:
        return "Bool16";
    case Kind::Bstr:
        return "Bstr";
    case Kind::Variant:
        return "Variant";
    case Kind::Object:
        return "Object";
    case Kind::Ints:
        return "Ints";
    case Kind::Floats:
        return "Floats";
    case Kind::Doubles:
        return "Doubles";
    case Kind::Bytes:
        return "Bytes";
    case Kind::OutObject:
        return "OutObject";
    case Kind::OutInt:
        return "OutInt";
    case Kind::OutBool16:
        return "OutBool16";
    case Kind::OutDouble:
        return "OutDouble";
    case Kind::OutBstr:
        return "OutBstr";
    case Kind::OutVariant:
        return "OutVariant";
    case Kind::InOutInt:
        return "InOutInt";
    case Kind::InOutDouble:
        return "InOutDouble";
    case Kind::Unsupported:
        break;
    }
    return "Unsupported";
}

struct Resolved {
    Kind kind = Kind::Unsupported;
    std::string cppType; // scalar C++ type for Int kinds and outputs (LONG, KV_OBJECT_TYPE, ...)
    std::string iface;   // the interface of Object and OutObject
    int sizeFactor = 0;  // element count = factor * params[a] * params[b]
    int sizeA = -1, sizeB = -1;
    std::string why; // when unsupported
};

std::string IntCppType(const std::string& base, const Definitions& defs) {
    static const std::map<std::string, std::string> ints = {
        {"long", "LONG"},
        {"LONG", "LONG"},
        {"int", "INT"},
        {"INT", "INT"},
        {"short", "SHORT"},
        {"SHORT", "SHORT"},
        {"unsigned long", "ULONG"},
        {"ULONG", "ULONG"},
        {"DWORD", "DWORD"},
        {"unsigned int", "UINT"},
        {"UINT", "UINT"},
        {"unsigned short", "USHORT"},
        {"USHORT", "USHORT"},
        {"WORD", "WORD"},
    };
    auto it = ints.find(base);
    if (it != ints.end())
        return it->second;
    if (defs.enums.count(base))
        return base;
    return {};
}

Resolved Resolve(const Interface& itf, const Method& m, size_t index, const Definitions& defs,
                 const std::set<std::string>& interfaceNames) {
    const Param& p = m.params[index];
    Resolved r;
    const std::string base = p.BaseType();
    const bool in = p.Has("in"), out = p.Has("out");
    const std::string intType = IntCppType(base, defs);
    const bool isInterface = interfaceNames.count(base) || base == "IUnknown" || base == "IDispatch";

    auto sizeOf = [&]() -> bool {
        const std::string key = itf.name + "." + m.name + "." + p.name;
        for (const SizeRule& rule : kSizes) {
            if (key != rule.key)
                continue;
            r.sizeFactor = 1;
            std::stringstream ss(rule.product);
            std::string factor;
            while (std::getline(ss, factor, '*')) {
                if (std::isdigit(static_cast<unsigned char>(factor[0]))) {
                    r.sizeFactor *= std::stoi(factor);
                    continue;
                }
                int found = -1;
                for (size_t k = 0; k < m.params.size(); ++k)
                    if (m.params[k].name == factor)
                        found = int(k);
                if (found < 0)
                    throw Failure{"size rule " + key + " names an unknown parameter " + factor};
                (r.sizeA < 0 ? r.sizeA : r.sizeB) = found;
            }
            return true;
        }
        return false;
    };

    if (p.fixedCount) {
        if (base == "double" && p.stars == 0 && !out) {
            r.kind = Kind::Doubles;
            r.sizeFactor = p.fixedCount;
            return r;
        }
        r.why = "a fixed array " + p.DeclaredType() + " that is not an input of doubles";
        return r;
    }
    if (p.stars == 0) {
        if (!intType.empty()) {
            r.kind = Kind::Int;
            r.cppType = intType;
        } else if (base == "float" || base == "FLOAT") {
            r.kind = Kind::Float;
        } else if (base == "double" || base == "DOUBLE") {
            r.kind = Kind::Double;
        } else if (base == "VARIANT_BOOL") {
            r.kind = Kind::Bool16;
        } else if (base == "BSTR") {
            r.kind = Kind::Bstr;
        } else if (base == "VARIANT") {
            r.kind = Kind::Variant;
        } else {
            r.why = "a value of type " + base;
        }
        return r;
    }
    if (isInterface) {
        if (p.stars == 1 && !out) {
            r.kind = Kind::Object;
            r.iface = base;
        } else if (p.stars == 2 && !in) {
            r.kind = Kind::OutObject;
            r.iface = base;
        } else {
            r.why = "an interface parameter " + p.DeclaredType() + " that is neither input nor output";
        }
        return r;
    }
    if (p.stars != 1) {
        r.why = "a parameter of type " + p.DeclaredType();
        return r;
    }
    static const std::set<std::string> scalars = {"double", "float",   "unsigned char", "BYTE",
                                                  "BSTR",   "VARIANT", "VARIANT_BOOL"};
    if (intType.empty() && !scalars.count(base)) {
        r.why = "a record " + p.DeclaredType();
        return r;
    }
    if (out && !in) {
        if (!intType.empty()) {
            r.kind = Kind::OutInt;
            r.cppType = intType;
        } else if (base == "VARIANT_BOOL") {
            r.kind = Kind::OutBool16;
        } else if (base == "double") {
            r.kind = Kind::OutDouble;
        } else if (base == "BSTR") {
            r.kind = Kind::OutBstr;
        } else if (base == "VARIANT") {
            r.kind = Kind::OutVariant;
        } else {
            r.why = "an output of type " + p.DeclaredType();
        }
        return r;
    }
    const bool sized = sizeOf();
    if (in && out) {
        if (!sized && (intType == "LONG")) {
            r.kind = Kind::InOutInt;
            r.cppType = intType;
        } else if (!sized && base == "double") {
            r.kind = Kind::InOutDouble;
        } else {
            r.why = "an input-output array " + p.DeclaredType();
        }
        return r;
    }
    // An input (with or without the attribute) behind a pointer: an array of known size.
    if (!sized) {
        r.why = "an array " + p.DeclaredType() + " " + p.name + " without a size rule";
        return r;
    }
    if (intType == "LONG")
        r.kind = Kind::Ints;
    else if (base == "double")
        r.kind = Kind::Doubles;
    else if (base == "float")
        r.kind = Kind::Floats;
    else if (base == "unsigned char" || base == "BYTE")
        r.kind = Kind::Bytes;
    else {
        r.kind = Kind::Unsupported;
        r.why = "an array of " + base;
    }
    return r;
}

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The argument expression that a thunk passes for parameter i.
std::string ThunkArg(const Param&, const Resolved& r, size_t i) {
    const std::string n = std::to_string(i);
    switch (r.kind) {
    case Kind::Int:
        return "static_cast<" + r.cppType + ">(a.Int(" + n + "))";
    case Kind::Float:
        return "a.Float(" + n + ")";
    case Kind::Double:
        return "a.Double(" + n + ")";
    case Kind::Bool16:
        return "a.Bool16(" + n + ")";
    case Kind::Bstr:
        return "a.Bstr(" + n + ")";
    case Kind::Variant:
        return "a.Variant(" + n + ")";
    case Kind::Object:
        return "static_cast<" + r.iface + "*>(a.Object(" + n + "))";
    case Kind::Ints:
        return "a.Ints(" + n + ")";
    case Kind::Floats:
        return "a.Floats(" + n + ")";
    case Kind::Doubles:
        return "a.Doubles(" + n + ")";
    case Kind::Bytes:
        return "a.Bytes(" + n + ")";
    case Kind::OutObject:
        return "a.Out<" + r.iface + "*>(" + n + ")";
    case Kind::OutInt:
    case Kind::InOutInt:
        return "a.Out<" + r.cppType + ">(" + n + ")";
    case Kind::OutBool16:
        return "a.Out<VARIANT_BOOL>(" + n + ")";
    case Kind::OutDouble:
    case Kind::InOutDouble:
        return "a.Out<double>(" + n + ")";
    case Kind::OutBstr:
        return "a.Out<BSTR>(" + n + ")";
    case Kind::OutVariant:
        return "a.Out<VARIANT>(" + n + ")";
    case Kind::Unsupported:
        break;
    }
    return "";
}

std::string Identifier(const std::string& s) {
    std::string out;
    for (char c : s)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

bool Skipped(const Interface& itf) {
    return itf.name == "IUnknown" || itf.name == "IDispatch";
}

int BaseSlots(const Interface& itf, const Definitions& defs) {
    if (itf.base == "IUnknown")
        return 3;
    if (itf.base == "IDispatch")
        return 7;
    for (const Interface& b : defs.interfaces)
        if (b.name == itf.base)
            return BaseSlots(b, defs) + int(b.methods.size());
    throw Failure{"interface " + itf.name + " derives from " + itf.base + ", which is not defined"};
}

std::string WriteDispatch(const Definitions& defs, const std::set<std::string>& required) {
    std::set<std::string> names;
    for (const Interface& itf : defs.interfaces)
        names.insert(itf.name);
    for (const std::string& r : required)
        if (!names.count(r))
            throw Failure{"required interface " + r + " is not defined"};

    std::ostringstream o;
    o << "// Generated by kvhostgen from the interface definitions; do not edit.\n"
         "#include \"ScriptDispatch.h\"\n\n"
         "namespace kvsave {\nnamespace {\n\n";
    std::string errors;
    for (const Interface& itf : defs.interfaces) {
        if (Skipped(itf))
            continue;
        const int base = BaseSlots(itf, defs);
        std::vector<std::string> whyNot(itf.methods.size()); // why a method cannot be called
        for (size_t mi = 0; mi < itf.methods.size(); ++mi) {
            const Method& m = itf.methods[mi];
            const std::string id = Identifier(itf.name) + "_" + std::to_string(mi);
            std::vector<Resolved> rs;
            std::string& why = whyNot[mi];
            for (size_t i = 0; i < m.params.size(); ++i) {
                rs.push_back(Resolve(itf, m, i, defs, names));
                if (rs.back().kind == Kind::Unsupported && why.empty())
                    why = "parameter " +
                          (m.params[i].name.empty() ? std::to_string(i + 1) : m.params[i].name) + " is " +
                          rs.back().why;
            }
            if (!why.empty() && required.count(itf.name))
                errors += itf.file + ":" + std::to_string(m.line) + ": " + itf.name + "::" + m.name +
                          " cannot be called from a script: " + why + "\n";
            o << "const ParamInfo kParams_" << id << "[] = {\n";
            for (size_t i = 0; i < m.params.size(); ++i) {
                const Param& p = m.params[i];
                const Resolved& r = rs[i];
                const std::string def = p.Arg("defaultvalue");
                o << "    {" << Quote(p.name) << ", " << Quote(p.DeclaredType())
                  << ", ArgKind::" << KindName(r.kind) << ", " << (p.Has("optional") ? "true" : "false")
                  << ", " << (def.empty() ? std::string("nullptr") : Quote(def)) << ", " << r.sizeFactor
                  << ", " << r.sizeA << ", " << r.sizeB << ", "
                  << (r.iface.empty() ? std::string("nullptr") : "&__uuidof(" + r.iface + ")") << "},\n";
            }
            o << "    {nullptr, nullptr, ArgKind::Unsupported, false, nullptr, 0, -1, -1, nullptr}};\n";
            if (why.empty()) {
                o << "HRESULT Call_" << id << "(void* p, CallArgs& a) {\n";
                o << "    (void)a;\n";
                o << "    return static_cast<" << itf.name << "*>(p)->" << m.name << "(";
                for (size_t i = 0; i < m.params.size(); ++i)
                    o << (i ? ", " : "") << ThunkArg(m.params[i], rs[i], i);
                o << ");\n}\n";
            }
        }
        o << "const MethodInfo kMethods_" << Identifier(itf.name) << "[] = {\n";
        for (size_t mi = 0; mi < itf.methods.size(); ++mi) {
            const Method& m = itf.methods[mi];
            const std::string id = Identifier(itf.name) + "_" + std::to_string(mi);
            const std::string& why = whyNot[mi];
            o << "    {" << Quote(m.name) << ", " << base + int(mi) << ", kParams_" << id << ", "
              << m.params.size() << ", " << (why.empty() ? "&Call_" + id : std::string("nullptr")) << ", "
              << (why.empty() ? std::string("nullptr") : Quote(why)) << "},\n";
        }
        o << "};\n\n";
    }
    if (!errors.empty())
        throw Failure{errors};
    o << "} // namespace\n\n";
    o << "const InterfaceInfo kInterfaces[] = {\n";
    int count = 0;
    for (const Interface& itf : defs.interfaces) {
        if (Skipped(itf))
            continue;
        ++count;
        o << "    {" << Quote(itf.name) << ", &__uuidof(" << itf.name << "), kMethods_"
          << Identifier(itf.name) << ", " << itf.methods.size() << ", "
          << (required.count(itf.name) ? "true" : "false") << "},\n";
    }
    o << "};\nconst int kInterfaceCount = " << count << ";\n\n";
    o << "const EnumConstant kEnumConstants[] = {\n";
    for (const EnumConstant& c : defs.constants)
        o << "    {" << Quote(c.name) << ", " << c.value << ", " << Quote(c.enumName) << "},\n";
    o << "};\nconst int kEnumConstantCount = " << defs.constants.size() << ";\n\n} // namespace kvsave\n";
    return o.str();
}

// ---------------------------------------------------------------------------------------------
// Recording implementations: one mixin per interface. Each method hands its arguments, by name,
// to the recorder of the object (Fake()) and then calls a virtual hook On<Method> that the test
// double may override; the hooks answer Default() unless overridden.

std::string FakeParamType(const Param& p, const Resolved& r) {
    switch (r.kind) {
    case Kind::Int:
        return r.cppType;
    case Kind::Float:
        return "float";
    case Kind::Double:
        return "double";
    case Kind::Bool16:
        return "VARIANT_BOOL";
    case Kind::Bstr:
        return "BSTR";
    case Kind::Variant:
        return "VARIANT";
    case Kind::Object:
        return r.iface + "*";
    case Kind::Ints:
        return "LONG*";
    case Kind::Floats:
        return "float*";
    case Kind::Doubles:
        return "double*";
    case Kind::Bytes:
        return "unsigned char*";
    case Kind::OutObject:
        return r.iface + "**";
    case Kind::OutInt:
    case Kind::InOutInt:
        return r.cppType + "*";
    case Kind::OutBool16:
        return "VARIANT_BOOL*";
    case Kind::OutDouble:
    case Kind::InOutDouble:
        return "double*";
    case Kind::OutBstr:
        return "BSTR*";
    case Kind::OutVariant:
        return "VARIANT*";
    case Kind::Unsupported:
        break;
    }
    throw Failure{"cannot fake a parameter of type " + p.DeclaredType()};
}

std::string WriteFake(const Definitions& defs, const std::vector<std::string>& wanted) {
    std::set<std::string> names;
    for (const Interface& itf : defs.interfaces)
        names.insert(itf.name);
    std::ostringstream o;
    o << "// Generated by kvhostgen from the interface definitions; do not edit.\n"
         "#pragma once\n\n#include \"FakeRecorder.h\"\n\nnamespace kvfake {\n\n";
    for (const std::string& name : wanted) {
        const Interface* itf = nullptr;
        for (const Interface& x : defs.interfaces)
            if (x.name == name)
                itf = &x;
        if (!itf)
            throw Failure{"interface " + name + " to fake is not defined"};
        o << "class Fake_" << name << " : public " << name << " {\npublic:\n";
        o << "    virtual FakeObject& Fake() = 0;\n\n";
        for (size_t mi = 0; mi < itf->methods.size(); ++mi) {
            const Method& m = itf->methods[mi];
            std::vector<Resolved> rs;
            for (size_t i = 0; i < m.params.size(); ++i)
                rs.push_back(Resolve(*itf, m, i, defs, names));
            std::string params, args, types;
            for (size_t i = 0; i < m.params.size(); ++i) {
                const std::string pn = m.params[i].name.empty() ? "p" + std::to_string(i) : m.params[i].name;
                params += (i ? ", " : "") + FakeParamType(m.params[i], rs[i]) + " " + pn;
                types += (i ? ", " : "") + FakeParamType(m.params[i], rs[i]);
                args += (i ? ", " : "") + pn;
            }
            o << "    STDMETHODIMP " << m.name << "(" << params << ") override {\n";
            o << "        Call c(Fake(), " << Quote(name) << ", " << Quote(m.name) << ");\n";
            for (size_t i = 0; i < m.params.size(); ++i) {
                const Resolved& r = rs[i];
                const std::string pn = m.params[i].name.empty() ? "p" + std::to_string(i) : m.params[i].name;
                const std::string label = Quote(pn);
                std::string count;
                if (r.sizeFactor) {
                    count = "Count(" + std::to_string(r.sizeFactor);
                    for (int k : {r.sizeA, r.sizeB})
                        if (k >= 0)
                            count += ", " + (m.params[size_t(k)].name);
                    count += ")";
                }
                switch (r.kind) {
                case Kind::Int:
                    o << "        c.Int(" << label << ", static_cast<long long>(" << pn << "));\n";
                    break;
                case Kind::Float:
                    o << "        c.Float(" << label << ", " << pn << ");\n";
                    break;
                case Kind::Double:
                    o << "        c.Double(" << label << ", " << pn << ");\n";
                    break;
                case Kind::Bool16:
                    o << "        c.Int(" << label << ", " << pn << ");\n";
                    break;
                case Kind::Bstr:
                    o << "        c.Bstr(" << label << ", " << pn << ");\n";
                    break;
                case Kind::Variant:
                    o << "        c.Variant(" << label << ", " << pn << ");\n";
                    break;
                case Kind::Object:
                    o << "        c.Object(" << label << ", " << pn << ");\n";
                    break;
                case Kind::Ints:
                    o << "        c.Ints(" << label << ", " << pn << ", " << count << ");\n";
                    break;
                case Kind::Floats:
                    o << "        c.Floats(" << label << ", " << pn << ", " << count << ");\n";
                    break;
                case Kind::Doubles:
                    o << "        c.Doubles(" << label << ", " << pn << ", " << count << ");\n";
                    break;
                case Kind::Bytes:
                    o << "        c.Bytes(" << label << ", " << pn << ", " << count << ");\n";
                    break;
                case Kind::InOutInt:
                    o << "        c.InOutInt(" << label << ", " << pn << ");\n";
                    break;
                case Kind::InOutDouble:
                    o << "        c.InOutDouble(" << label << ", " << pn << ");\n";
                    break;
                default: // outputs are not recorded: the hooks fill them
                    break;
                }
            }
            o << "        return c.Done(On" << m.name << "(" << args << "));\n    }\n";
            o << "    virtual HRESULT On" << m.name << "(" << types << ") { return Fake().Default(); }\n\n";
        }
        o << "protected:\n    ~Fake_" << name << "() = default;\n};\n\n";
    }
    o << "} // namespace kvfake\n";
    return o.str();
}

std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

bool WriteIfChanged(const std::string& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> idls, fakeInterfaces;
    std::string dispatchOut, fakeOut;
    std::set<std::string> required;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kvhostgen: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--idl")
            idls.push_back(value());
        else if (a == "--dispatch")
            dispatchOut = value();
        else if (a == "--require")
            for (const std::string& r : SplitList(value()))
                required.insert(r);
        else if (a == "--fake")
            fakeOut = value();
        else if (a == "--fake-interfaces")
            fakeInterfaces = SplitList(value());
        else {
            std::fprintf(stderr, "kvhostgen: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (idls.empty() || (dispatchOut.empty() && fakeOut.empty())) {
        std::fprintf(stderr, "usage: kvhostgen --idl FILE... [--dispatch OUT.cpp] [--require I,...] "
                             "[--fake OUT.h --fake-interfaces I,...]\n");
        return 2;
    }
    try {
        Definitions defs;
        for (const std::string& path : idls) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "kvhostgen: cannot read %s\n", path.c_str());
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            Parser(path, Tokenize(path, text.str()), defs).Run();
        }
        if (!dispatchOut.empty() && !WriteIfChanged(dispatchOut, WriteDispatch(defs, required))) {
            std::fprintf(stderr, "kvhostgen: cannot write %s\n", dispatchOut.c_str());
            return 1;
        }
        if (!fakeOut.empty() && !WriteIfChanged(fakeOut, WriteFake(defs, fakeInterfaces))) {
            std::fprintf(stderr, "kvhostgen: cannot write %s\n", fakeOut.c_str());
            return 1;
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "kvhostgen: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvhostgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
