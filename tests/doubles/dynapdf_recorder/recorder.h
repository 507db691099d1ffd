// A recording stand-in for the PDF library (the functions of dynapdf.h): every call is kept as
// one line of text with its arguments, e.g. "pdfSetBBox(4, 0, 0, 612, 792)", and answers with a
// default result that a test can change per function.
//
// Formats: integers in decimal; colours (the uint32 colour arguments) in hexadecimal, six digits
// of their 0x00BBGGRR value ("0x0000FF" is red); doubles and floats in their shortest
// exact form (FormatDouble, FormatFloat); strings in double quotes (UTF-16 shown as UTF-8), a null
// string as null; records as their members in braces; byte blocks as "bytes(LENGTH:HASH)"
// (HashBytes).
//
// Default results: 0, except the handle makers (pdfCreateExtGState, pdfCreateOCGA, pdfAppend,
// pdfSetFontExW, pdfCreateIndexedColorSpace, pdfInsertRawImage, pdfInsertRawImageEx,
// pdfBeginPattern, pdfWebLinkW, pdfFileLinkW, pdfTextAnnotW), which count 1, 2, 3 ... per
// function from the last Reset. pdfNewPDF makes a new instance unless its result is set to 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dynapdf_recorder {

// The calls since the last Clear or Reset, in order.
const std::vector<std::string>& Calls();
// Forgets the calls only.
void Clear();
// Forgets the calls, the results set, the handle counters and the output size.
void Reset();

// From now on the function answers value (pdfNewPDF: 0 gives a null instance; other values
// make an instance). Stays until Reset or ClearResult.
void SetResult(const std::string& function, int32_t value);
void ClearResult(const std::string& function);

// When pdfCloseFile succeeds it writes this many bytes (OutputBytes) to the file that
// pdfCreateNewREDE created. pdfCreateNewREDE creates (truncates) the file when it succeeds;
// a failing pdfCloseFile removes it, as the library does.
void SetOutputSize(size_t bytes);
std::vector<unsigned char> OutputBytes(size_t bytes);
// The path that the last succeeding pdfCreateNewREDE received, as UTF-8 with "/" separators.
std::string CreatedPath();

// Instances made by pdfNewPDF and not yet destroyed by pdfDeletePDF.
int LiveInstances();

std::string FormatDouble(double value);
std::string FormatFloat(float value);
std::string HashBytes(const void* bytes, size_t length);

} // namespace dynapdf_recorder
