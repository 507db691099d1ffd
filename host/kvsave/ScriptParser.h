// Reads a host script into statements, checking everything that can be checked before a call
// is made: that every receiver is known, every method exists on it and every argument fits its
// parameter, that arrays are as long as their counts say, that files can be read. The whole
// script is checked first; a script with a malformed line runs no statement at all. Then it is
// read again and each statement runs as soon as it is read.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptDispatch.h"
#include "ScriptValues.h"

namespace kvsave {

// The host objects a script can make with "new", and the two that are there from the start.
enum class HostKind { None, Filter, Output, Attributes, Layers, PenTable, Descriptor, DataObject };

// The host's own calls on the objects it makes (not interface methods).
enum class Builder { None, AddLayer, SetPen };

// One argument, converted for its parameter.
struct Arg {
    ArgKind kind = ArgKind::Unsupported;
    bool isNull = false; // null for a BSTR, an object or an array; a null output pointer
    bool isOutput = false;
    int64_t i = 0;         // Int, Bool16, InOutInt, a typed VARIANT's integer
    double d = 0.0;        // Double, Float, InOutDouble, a typed VARIANT's number
    std::u16string s;      // Bstr, a VARIANT string
    VARTYPE vt = VT_EMPTY; // Variant
    std::string object;    // Object, and a VARIANT of VT_UNKNOWN or VT_DISPATCH
    const IID* iid = nullptr;
    std::vector<int32_t> ints;
    std::vector<double> doubles; // Doubles and Floats
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    size_t Elements() const;
    void Reset(); // as made, keeping the storage of its strings and arrays
};

// A method that a call may reach, with the arguments prepared for its parameters. A receiver
// whose interface is not known before the script runs has one candidate per interface that has
// a method of that name and takes those arguments; the first that the object answers is called.
struct Candidate {
    const InterfaceInfo* itf = nullptr;
    const MethodInfo* method = nullptr;
    std::vector<Arg> args; // one per parameter
    int boundOutput = -1;  // the parameter whose output the statement's name receives
};

struct Statement {
    enum Kind { Call, New, Release } kind = Call;
    int line = 0;
    std::string target;   // the name bound by "NAME = ..." (empty: none)
    std::string receiver; // Call: the object called
    std::string method;
    std::vector<Candidate> candidates; // Call on an interface
    Builder builder = Builder::None;   // Call of the host's own call
    std::vector<Arg> builderArgs;
    HostKind newKind = HostKind::None; // New
    bool newOption = false;            // new dataobject memory / new descriptor native
    bool expectFailed = false;         // => failed
    bool expectCode = false;           // => CODE
    HRESULT expected = S_OK;
    // Progress: a container of a document, and for CreateDocument the number of containers the
    // document has.
    bool container = false;
    int documentPages = 0;
};

// What checking the whole script finds out for the run that follows: the number of containers
// of each document, in the order of their CreateDocument calls (for the progress line).
struct ScriptPlan {
    std::vector<int> documentPages;
};

// Takes each statement as soon as it is read and checked; false stops the reading.
typedef std::function<bool(const Statement&)> StatementSink;

// The lines of a script, without their line ends: from its file, read in large blocks, or from
// a text in memory. A statement is read whole before it runs, so that only the line at hand is
// held, whatever the script's length.
class LineSource {
public:
    explicit LineSource(const std::string* text) : text_(text) {}
    explicit LineSource(const std::string& path);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next line; false at the end of the script or when reading failed (Good() is false).
    bool Next(std::string* line);
    bool Good() const { return error_ == 0; }
    std::string Error() const;

private:
    bool Fill();
    const std::string* text_ = nullptr;
    std::FILE* file_ = nullptr;
    std::vector<char> block_;
    size_t at_ = 0, end_ = 0;
    int error_ = 0;
};

// Reads the script at path (its text when text is not null) and hands every statement, checked,
// to sink; without a sink (an empty function) it checks only. The containers of each document
// are counted into plan; a run after a check reads the counts from the same plan. On a
// malformed line the error says where and what was expected, and false comes back; when the sink
// stopped the reading, false comes back with stopped set.
bool ReadScript(const std::string& path, const std::string* text, ScriptPlan* plan, const StatementSink& sink,
                ScriptError* error, bool* stopped);

// Parses the value of --set NAME=VALUE: true/false, an integer, a "string" or a typed literal.
bool ParseSettingValue(const std::string& text, Value* value, std::string* why);

// The interfaces of the objects that are there before the first line.
std::vector<const InterfaceInfo*> InterfacesOf(HostKind kind, bool option);

} // namespace kvsave
