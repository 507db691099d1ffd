// What the end-to-end tests share: a scratch folder per test, the host's objects for a
// document written into a file, and the independent readers of the PDF that comes out
// (pdfinfo, qpdf, mutool), run as programs.
#pragma once

#include <KvFilter_REDE.h>
#include <KvHostInterfaces.h>
#include <kvhost/KvHost.h>

#include <atlbase.h>

#include "Command.h"
#include "ComObjects.h"
#include "Readers.h"
#include "ScratchTest.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::Run;

inline std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the readers say about a PDF file.
struct PdfFacts {
    int pages = -1;
    std::string producer;
    std::string version;
    std::vector<std::array<double, 4>> mediaBoxes;
    bool qpdfClean = false;
    std::string qpdfOutput;
};

// The text after "Name:" on a line of pdfinfo's report, blanks at its start removed.
inline bool FieldOf(const std::string& line, const std::string& name, std::string* value) {
    if (line.compare(0, name.size(), name) != 0) {
        return false;
    }
    const size_t start = line.find_first_not_of(' ', name.size());
    *value = start == std::string::npos ? std::string() : line.substr(start);
    return true;
}

inline PdfFacts ReadPdf(const fs::path& pdf) {
    PdfFacts facts;
    const CommandResult info = Run("pdfinfo -f 1 -l 999 -box " + Quote(pdf));
    std::istringstream lines(info.output);
    std::string line, value;
    while (std::getline(lines, line)) {
        if (FieldOf(line, "Pages:", &value)) {
            facts.pages = std::stoi(value);
        } else if (FieldOf(line, "Producer:", &value)) {
            facts.producer = value;
        } else if (FieldOf(line, "PDF version:", &value)) {
            facts.version = value;
        } else if (const size_t at = line.find("MediaBox:");
                   line.compare(0, 5, "Page ") == 0 && at != std::string::npos) {
            std::istringstream numbers(line.substr(at + 9));
            std::array<double, 4> box{};
            numbers >> box[0] >> box[1] >> box[2] >> box[3];
            facts.mediaBoxes.push_back(box);
        }
    }
    const testsupport::QpdfCheck check = testsupport::CheckWithQpdf(pdf);
    facts.qpdfOutput = check.output;
    facts.qpdfClean = check.clean;
    return facts;
}

// The objects of a PDF in uncompressed form, for searching.
inline std::string Uncompressed(const fs::path& pdf) {
    return Run("qpdf --qdf --object-streams=disable " + Quote(pdf) + " -").output;
}

// A scratch folder per test, with the temporary and application-data folders in it.
class ScratchTest : public testsupport::ScratchTest {
protected:
    ScratchTest() : testsupport::ScratchTest("kve2e-", true) {}
};

inline std::u16string Wide(const fs::path& p) {
    std::u16string w;
    for (char c : p.string()) {
        w += static_cast<char16_t>(static_cast<unsigned char>(c)); // the tests' paths are ASCII
    }
    return w;
}

inline HRESULT Put(IUnknown* level, const char16_t* name, const CComVariant& value) {
    CComQIPtr<IKvSaveStructure> s(level);
    return s ? s->PutAttribute(CComBSTR(name), value) : E_NOINTERFACE;
}

inline HRESULT Make(IUnknown* level, KV_OBJECT_TYPE type, CComPtr<IUnknown>& made) {
    made.Release();
    CComQIPtr<IKvSaveStructure> s(level);
    CComVariant index;
    return s ? s->CreateObject(type, index, nullptr, &made) : E_NOINTERFACE;
}

// A page of the host's drawing: its media box (the maxima are the last unit inside it), its
// resolution, and whether it asks for a new page box.
struct Sheet {
    double width, height; // drawing units
    double lpi;
    bool newBox;
};

// Pushes a document of the given sheets through a filter into a file, as a host does: one
// contents level, a container and one vector block per sheet.
inline HRESULT SaveSheets(IKvFilterSave* filter, const fs::path& pdf, const std::vector<Sheet>& sheets,
                          int pageLimit, IKvLayers* layers = nullptr) {
    CComPtr<IKvDataObject> data;
    kvhost::DataObjectControl* control = nullptr;
    HRESULT hr = kvhost::CreateDataObject(&data, &control);
    if (FAILED(hr)) {
        return hr;
    }
    const std::u16string target = Wide(pdf);
    if (FAILED(hr = control->BindFile(target.c_str()))) {
        return hr;
    }
    CComPtr<IKvDescriptorNative> options;
    if (FAILED(hr = kvhost::CreateDescriptor(true, &options))) {
        return hr;
    }
    options->PutAttribute(CComBSTR(u"Pages"), CComVariant(pageLimit), 0);
    if (layers != nullptr) {
        options->PutAttribute(CComBSTR(u"Layers"), CComVariant(static_cast<IUnknown*>(layers)), 0);
    }
    CComPtr<IUnknown> root, document, contents;
    if (FAILED(hr = filter->CreateDocument(data, options, &root)) ||
        FAILED(hr = Make(root, KV_DOCUMENT, document)) ||
        FAILED(hr = Make(document, KV_CONTENTS, contents))) {
        control->Discard();
        return hr;
    }
    for (const Sheet& sheet : sheets) {
        CComPtr<IUnknown> page, block;
        if (FAILED(hr = Make(contents, KV_CONTAINER, page))) {
            break;
        }
        if (sheet.newBox) {
            Put(page, u"NodeID", CComVariant(1));
        }
        Put(page, u"MediaMinX", CComVariant(0.0));
        Put(page, u"MediaMinY", CComVariant(0.0));
        Put(page, u"MediaMaxX", CComVariant(sheet.width - 1.0));
        Put(page, u"MediaMaxY", CComVariant(sheet.height - 1.0));
        Put(page, u"LpiX", CComVariant(sheet.lpi));
        if (FAILED(hr = Make(page, KV_VECTOR_BLOCK, block))) {
            break;
        }
        CComQIPtr<IKvSaveVectorData> vector(block);
        vector->AppendRectangle(0, 0, LONG(sheet.width) - 1, LONG(sheet.height) - 1, VARIANT_FALSE);
        vector->EndObject();
    }
    const HRESULT closed = filter->CloseDocument();
    if (FAILED(hr) || FAILED(closed)) {
        control->Discard();
        return FAILED(hr) ? hr : closed;
    }
    return control->Commit();
}

} // namespace e2e
