// PDF/A (parts 1 and 2, level B): the Catalog's metadata and sRGB output intent, and the XMP
// metadata stream filled in from a fixed template with the document's dates, title, identifiers
// and part.
#include "CPDFExport.h"
#include "PathUtil.h"
#include "PdfText.h"

#include <rpc.h>

#include <cstring>
#include <string>

namespace {

// The packet, lines ended by CR LF when it is written (the trailer has no line end). Each
// placeholder stands once.
const char kXmpTemplate[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Kestrovan KvFilter_PDF.dll XMP, 2011/09">
  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
    <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">
      <xmp:CreateDate>$$$createdate$$$</xmp:CreateDate>
      <xmp:ModifyDate>$$$modifydate$$$</xmp:ModifyDate>
      <xmp:MetadataDate>$$$metadate$$$</xmp:MetadataDate>
    </rdf:Description>
    <rdf:Description rdf:about="" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">
      <pdf:Producer>Kestrovan Software a.s</pdf:Producer>
      <pdf:Keywords></pdf:Keywords>
    </rdf:Description>
    <rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/">
      <photoshop:AuthorsPosition></photoshop:AuthorsPosition>
      <photoshop:CaptionWriter></photoshop:CaptionWriter>
    </rdf:Description>
    <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
      <dc:format>application/pdf</dc:format>
      <dc:title>
        <rdf:Alt>
          <rdf:li xml:lang="x-default">$$$title$$$</rdf:li>
        </rdf:Alt>
      </dc:title>
      <dc:creator>
        <rdf:Seq>
          <rdf:li></rdf:li>
        </rdf:Seq>
      </dc:creator>
      <dc:description>
        <rdf:Alt>
          <rdf:li xml:lang="x-default"></rdf:li>
        </rdf:Alt>
      </dc:description>
      <dc:subject>
        <rdf:Bag>
          <rdf:li></rdf:li>
        </rdf:Bag>
      </dc:subject>
    </rdf:Description>
    <rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/">
      <xmpMM:DocumentID>$$$docid$$$</xmpMM:DocumentID>
      <xmpMM:InstanceID>$$$instanceid$$$</xmpMM:InstanceID>
    </rdf:Description>
    <rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">
      <pdfaid:part>$$$partid$$$</pdfaid:part>
      <pdfaid:conformance>B</pdfaid:conformance>
    </rdf:Description>
    <rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">
      <pdfaExtension:schemas>
        <rdf:Bag>
          <rdf:li rdf:parseType="Resource">
            <pdfaSchema:namespaceURI>http://ns.adobe.com/pdf/1.3/</pdfaSchema:namespaceURI>
            <pdfaSchema:prefix>pdf</pdfaSchema:prefix>
            <pdfaSchema:schema>Adobe PDF Schema</pdfaSchema:schema>
            <pdfaSchema:property>
              <rdf:Seq>
                <rdf:li rdf:parseType="Resource">
                  <pdfaProperty:category>internal</pdfaProperty:category>
                  <pdfaProperty:description>A name object indicating whether the document has been modified to include trapping information</pdfaProperty:description>
                  <pdfaProperty:name>Trapped</pdfaProperty:name>
                  <pdfaProperty:valueType>Text</pdfaProperty:valueType>
                </rdf:li>
              </rdf:Seq>
            </pdfaSchema:property>
          </rdf:li>
          <rdf:li rdf:parseType="Resource">
            <pdfaSchema:namespaceURI>http://ns.adobe.com/xap/1.0/mm/</pdfaSchema:namespaceURI>
            <pdfaSchema:prefix>xmpMM</pdfaSchema:prefix>
            <pdfaSchema:schema>XMP Media Management Schema</pdfaSchema:schema>
            <pdfaSchema:property>
              <rdf:Seq>
                <rdf:li rdf:parseType="Resource">
                  <pdfaProperty:category>internal</pdfaProperty:category>
                  <pdfaProperty:description>UUID based identifier for specific incarnation of a document</pdfaProperty:description>
                  <pdfaProperty:name>InstanceID</pdfaProperty:name>
                  <pdfaProperty:valueType>URI</pdfaProperty:valueType>
                </rdf:li>
              </rdf:Seq>
            </pdfaSchema:property>
          </rdf:li>
          <rdf:li rdf:parseType="Resource">
            <pdfaSchema:namespaceURI>http://www.aiim.org/pdfa/ns/id/</pdfaSchema:namespaceURI>
            <pdfaSchema:prefix>pdfaid</pdfaSchema:prefix>
            <pdfaSchema:schema>PDF/A ID Schema</pdfaSchema:schema>
            <pdfaSchema:property>
              <rdf:Seq>
                <rdf:li rdf:parseType="Resource">
                  <pdfaProperty:category>internal</pdfaProperty:category>
                  <pdfaProperty:description>Part of PDF/A standard</pdfaProperty:description>
                  <pdfaProperty:name>part</pdfaProperty:name>
                  <pdfaProperty:valueType>Integer</pdfaProperty:valueType>
                </rdf:li>
                <rdf:li rdf:parseType="Resource">
                  <pdfaProperty:category>internal</pdfaProperty:category>
                  <pdfaProperty:description>Amendment of PDF/A standard</pdfaProperty:description>
                  <pdfaProperty:name>amd</pdfaProperty:name>
                  <pdfaProperty:valueType>Text</pdfaProperty:valueType>
                </rdf:li>
                <rdf:li rdf:parseType="Resource">
                  <pdfaProperty:category>internal</pdfaProperty:category>
                  <pdfaProperty:description>Conformance level of PDF/A standard</pdfaProperty:description>
                  <pdfaProperty:name>conformance</pdfaProperty:name>
                  <pdfaProperty:valueType>Text</pdfaProperty:valueType>
                </rdf:li>
              </rdf:Seq>
            </pdfaSchema:property>
          </rdf:li>
        </rdf:Bag>
      </pdfaExtension:schemas>
    </rdf:Description>
  </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

// Goes into the output intent's /RegistryName as a PDF literal string, so a parenthesis or
// backslash here would need escaping.
const char kRegistry[] = "http://www.color.org";

// The one test for PDF/A mode; any other part number means a plain PDF. CatalogTypeLine and
// WriteMetadataObject must both decide by it, because the Catalog may refer to object 7 as
// metadata only when that object is written as the XMP stream.
bool IsPdfa(int32_t part) {
    return part == 1 || part == 2;
}

// Formats a new identifier as "uuid:" and the usual 8-4-4-4-12 hex groups, 5 + 36 = 41 characters.
// The first two bytes of Data4 form the fourth group and the other six the last one.
std::string UuidText() {
    UUID id{};
    UuidCreate(&id);
    return PdfFormat("uuid:%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", id.Data1, id.Data2, id.Data3,
                     id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                     id.Data4[6], id.Data4[7]);
}

// The file-name part of the storage name in UTF-8, as XML character data. The name is read
// within its field only, also when the creator left no terminator in it.
std::string TitleText(const WCHAR* field, size_t fieldLength) {
    // Counts characters up to the terminator or the field's end, testing the index before it reads
    // the character.
    size_t length = 0;
    while (length < fieldLength && field[length] != 0) {
        ++length;
    }
    // The copy supplies the terminator that FileNameFromPathW and the -1 lengths below rely on,
    // even when the field has none.
    const std::u16string path(field, length);
    const WCHAR* name = FileNameFromPathW(path.c_str());
    // Without a file name the title is empty, and its element in the packet is written with no
    // text.
    if (name == nullptr || name[0] == 0) {
        return "";
    }
    std::string utf8;
    // With -1 as the length the result counts the terminator too: é.pdf takes 2 + 4 bytes and one
    // zero, so n = 7. A failed conversion gives 0 and an empty text gives 1, which is why only n >
    // 1 goes on.
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
        utf8.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8.data(), n, nullptr, nullptr);
        // Cuts off the converted terminator; a zero byte left in the string would end up inside
        // the XML.
        utf8.resize(static_cast<size_t>(n - 1));
    }
    std::string out;
    // Going byte by byte is enough in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and cannot be mistaken for one of the three escaped characters. Quotes stay as they
    // are because the title stands in element text, not in an attribute.
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Returns the type entry and, for PDF/A, the metadata and output intent entries. It does not open
// or close the Catalog's own dictionary, so the caller must place it inside one. The references
// are fixed: object 7 comes from WriteMetadataObject, and object 8 must be the ICC profile stream.
std::string CPDFExport::CatalogTypeLine() const {
    if (!IsPdfa(pdfaPart)) {
        return "/Type /Catalog\r\n";
    }
    // Starting from a std::string makes the + with kRegistry a string concatenation; two plain
    // character arrays cannot be added. The closing marks after 8 0 R end the output intent and
    // its array only.
    return std::string("/Type /Catalog/Metadata 7 0 R/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1"
                       "/OutputCondition(sRGB IEC61966-2.1)/OutputConditionIdentifier(sRGB IEC61966-2.1)"
                       "/RegistryName(") +
           kRegistry + ")/Info(sRGB IEC61966-2.1)/DestOutputProfile 8 0 R>>]\r\n";
}

// Writes object 7 in either mode, so the number is taken whether or not the file is PDF/A. For
// PDF/A the packet is built completely in memory first, because its length has to be written ahead
// of its bytes.
void CPDFExport::WriteMetadataObject() {
    if (!IsPdfa(pdfaPart)) {
        // In a plain PDF object 7 is just a small dictionary with an empty subject, and
        // CatalogTypeLine does not refer to it.
        WriteOut("7 0 obj\r\n<</Subject ()>>\r\nendobj\r\n");
        return;
    }
    // ISO 8601 form as XMP expects, for example 2024-03-07T09:05:02+00:00. The same text serves as
    // creation, modification and metadata date.
    const std::string date = PdfFormat("%04d-%02d-%02dT%02d:%02d:%02d+00:00", created_.wYear, created_.wMonth,
                                       created_.wDay, created_.wHour, created_.wMinute, created_.wSecond);
    // TitleText wants the length in characters, so the byte size is divided by the size of one
    // element; passing sizeof alone would let it read past the field.
    const std::string title = TitleText(outputPath, sizeof(outputPath) / sizeof(outputPath[0]));
    // Document and instance identifiers come from separate calls, and both are made anew each time
    // the object is written.
    const std::string documentId = UuidText();
    const std::string instanceId = UuidText();
    // IsPdfa has let only 1 and 2 through, so whatever is not 1 is 2.
    const std::string part = pdfaPart == 1 ? "1" : "2";
    // The table holds pointers to the local strings above, which therefore have to outlive the
    // loop; don't point an entry at a temporary. A new placeholder needs an entry here, or its
    // text goes into the packet unchanged.
    const struct {
        const char* placeholder;
        const std::string* value;
    } fields[] = {
        {"$$$createdate$$$", &date}, {"$$$modifydate$$$", &date},  {"$$$metadate$$$", &date},
        {"$$$title$$$", &title},     {"$$$docid$$$", &documentId}, {"$$$instanceid$$$", &instanceId},
        {"$$$partid$$$", &part},
    };
    // One pass over the template: a value is never searched for placeholders itself, so a file
    // name that holds a placeholder's text stays as it is.
    std::string xmp;
    // Only a size estimate that saves reallocations: the extra 512 bytes are for the values and
    // the added CRs, and the string still grows if a long title needs more.
    xmp.reserve(sizeof(kXmpTemplate) + 512);
    // The loop header has no step: each round moves p either past a whole placeholder or by one
    // character.
    for (const char* p = kXmpTemplate; *p != '\0';) {
        bool replaced = false;
        // A dollar sign that starts no known placeholder falls through and is copied like any
        // other character.
        if (*p == '$') {
            for (const auto& f : fields) {
                const size_t n = std::strlen(f.placeholder);
                // strncmp stops at the template's terminator, so a comparison near the end does
                // not run past it. No placeholder is the beginning of another, so the order of the
                // table does not matter.
                if (std::strncmp(p, f.placeholder, n) == 0) {
                    xmp += *f.value;
                    // Skips the whole placeholder, for example 3 + 5 + 3 = 11 characters for the
                    // document identifier.
                    p += n;
                    replaced = true;
                    break;
                }
            }
        }
        // p already stands on the next unread character, which must go through the checks from the
        // top; falling through would copy it unchecked, even if it were a line feed.
        if (replaced) {
            continue;
        }
        // Each line end grows by one byte here, so the packet's length is known only after the
        // loop.
        if (*p == '\n') {
            xmp += "\r\n";
        } else {
            xmp.push_back(*p);
        }
        ++p;
    }
    // The length is in bytes, so the three-byte mark in the packet header counts as 3. It covers
    // the packet alone: neither the line end after the stream keyword nor the one before endstream
    // is included. No filter is named, so the XML stays readable as plain text.
    WriteOut(PdfFormat("7 0 obj\r\n<</Length %d/Subtype/XML/Type/Metadata>>stream\r\n",
                       static_cast<int>(xmp.size())));
    WriteOut(xmp);
    WriteOut("\r\nendstream\r\n");
    WriteOut("endobj\r\n");
}
