/*
 * Reads property files written as XML into this root node and writes the node back out. LoadStore
 * fetches the bytes from an archive or the data folders and hands them to ParseXml, which applies
 * the size, depth and DOCTYPE checks. WalkDocument and CreateData then turn elements into values,
 * vectors and nodes. Save goes the other way through AddToXML, scrambles the text when the archive
 * type asks for it, and writes it with WriteFileAtomically. The store's settings for attributes,
 * white space and comments shape both directions, and m_RetryCount limits each failed plain-file
 * load to one reported retry.
 */
#include "engine/io/PropertyStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include <boost/make_shared.hpp>
#include <tinyxml.h>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ScrambleBuffer.h"

namespace KX2 {

using boost::static_pointer_cast;

namespace {

// Far deeper than any property file; TinyXML parses and frees elements
// recursively, so a hostile file must not choose the stack depth.
constexpr int kMaxElementDepth = 256;

// TinyXML's white-space setting is process-wide: it is set and used under one lock.
std::mutex g_XmlParseMutex;

// A row of 0 means the error has no place in the text, and Describe then prints only the
// description.
struct XmlError {
    int row = 0;
    int column = 0;
    std::string description;
};

// Elements with these tags become typed values in CreateData; any other tag becomes a vector, an
// attribute-style value or a node.
bool IsValueTag(const std::string& tag)
{
    return tag == "Integer" || tag == "Double" || tag == "Float" || tag == "Boolean" || tag == "String";
}

// Whether elements nest deeper than the limit, read the way TinyXML reads
// markup: comments, CDATA, declarations and quoted attribute values skipped.
bool NestsTooDeep(const std::string& text)
{
    // Counts open tags that are not self-closing and lowers the count on each closing tag; for
    // example "<a><b/><c></c></a>" peaks at 2, since <b/> adds nothing.
    int depth = 0;
    size_t at = 0;
    const size_t size = text.size();
    while ((at = text.find('<', at)) != std::string::npos) {
        size_t end = std::string::npos;
        if (text.compare(at, 4, "<!--") == 0) {
            end = text.find("-->", at + 4);
            // Adding 2 makes end the index of the final '>', so the next search starts just past
            // it.
            end = end == std::string::npos ? end : end + 2;
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            end = text.find("]]>", at + 9);
            end = end == std::string::npos ? end : end + 2;
        } else if (at + 1 < size && (text[at + 1] == '?' || text[at + 1] == '!' || text[at + 1] == '/')) {
            end = text.find('>', at + 1);
            if (text[at + 1] == '/' && depth > 0) {
                --depth;
            }
        } else {
            // Quotes are tracked so that a '>' inside an attribute value, as in title="a>b", does
            // not end the tag.
            char quote = 0;
            for (end = at + 1; end < size; ++end) {
                char c = text[end];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= size) {
                return false;  // unterminated: the parser stops there with an error
            }
            // A tag is self-closing when the character before its '>' is '/'.
            if (text[end - 1] != '/' && ++depth > kMaxElementDepth) {
                return true;
            }
        }
        // An unclosed comment, CDATA section or declaration also stops the scan and leaves the
        // error to the parser.
        if (end == std::string::npos) {
            return false;
        }
        at = end + 1;
    }
    return false;
}

// Line ends as TinyXML's own file loader leaves them: CR LF and CR become LF.
std::string NormalizeLineEnds(const std::string& text)
{
    // For example "a\r\nb\rc" becomes "a\nb\nc", so parsing text from memory gives the same rows
    // as TinyXML's file loader.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Describe(const XmlError& error)
{
    if (error.row <= 0) {
        return error.description;
    }
    return FormatString("line %d, column %d: %s", error.row, error.column, error.description.c_str());
}

// TinyXML neither reads a DOCTYPE's declarations nor reports them: it stops
// at the first "]" and silently leaves the rest of the document out.
const TiXmlNode* FindDoctypeWithDeclarations(const TiXmlDocument& document)
{
    // Only top-level nodes that TinyXML could not classify are checked, by whether their text
    // begins with "!DOCTYPE" and holds a '['.
    for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
        const std::string& value = node->ValueStr();
        if (node->ToUnknown() != nullptr && value.compare(0, 8, "!DOCTYPE") == 0 &&
            value.find('[') != std::string::npos) {
            return node;
        }
    }
    return nullptr;
}

// Parses XML text; false with the error's place and description on failure.
bool ParseXml(TiXmlDocument& document, const std::string& bytes, bool condenseWhiteSpace, XmlError& error)
{
    // The size is checked before any copy of the bytes is made.
    if (bytes.size() > PropertyStore::kMaxFileBytes) {
        error.description = FormatString("%zu bytes, more than the %llu a property file may hold", bytes.size(),
                                         static_cast<unsigned long long>(PropertyStore::kMaxFileBytes));
        return false;
    }
    std::string text = NormalizeLineEnds(bytes);
    if (NestsTooDeep(text)) {
        error.row = 0;
        error.column = 0;
        error.description = "Elements nested too deeply.";
        return false;
    }
    // TinyXML steps over a whole UTF-8 sequence from its lead byte, even across
    // the terminator: a lead byte at the very end must still meet NULs after it.
    text.append(3, '\0');
    {
        std::lock_guard<std::mutex> lock(g_XmlParseMutex);
        TiXmlBase::SetCondenseWhiteSpace(condenseWhiteSpace);
        // The white-space setting and the parse run under one lock, so another thread cannot
        // change the setting between them.
        document.Parse(text.c_str());
    }
    // The DOCTYPE is looked for only after a clean parse, since a failed document reports its own
    // error place.
    if (const TiXmlNode* doctype = document.Error() ? nullptr : FindDoctypeWithDeclarations(document)) {
        error.row = doctype->Row();
        error.column = doctype->Column();
        error.description = "DOCTYPE declarations are not supported.";
        return false;
    }
    if (!document.Error()) {
        return true;
    }
    // TinyXML counts rows and columns from 1 already.
    error.row = document.ErrorRow();
    error.column = document.ErrorCol();
    error.description = document.ErrorDesc();
    return false;
}

// Reads a plain property file whole, refusing one above the size limit
// before reading it; false with the reason otherwise.
bool ReadPropertyFile(const std::string& path, std::string& text, std::string& problem)
{
    std::error_code error;
    // The size is read before opening, so an oversized file is never loaded into memory.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        problem = error.message();
        return false;
    }
    if (size > PropertyStore::kMaxFileBytes) {
        problem = FormatString("%llu bytes, more than the %llu a property file may hold",
                               static_cast<unsigned long long>(size),
                               static_cast<unsigned long long>(PropertyStore::kMaxFileBytes));
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        problem = std::strerror(errno);
        return false;
    }
    text.resize(static_cast<size_t>(size));
    // Shrinks the string to what fread returned; a file whose size changed since file_size fails
    // the comparison below.
    text.resize(std::fread(&text[0], 1, text.size(), file.get()));
    if (std::ferror(file.get()) != 0 || text.size() != size) {
        problem = "it could not be read whole";
        return false;
    }
    return true;
}

// Returns the first text child among all children, not only the first child, or null when the
// element has none.
const std::string* FirstText(const TiXmlElement& element)
{
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToText() != nullptr) {
            return &child->ValueStr();
        }
    }
    return nullptr;
}

bool RefuseOutsideName(const std::string& fileName)
{
    if (IsAllowedDataFileName(fileName)) {
        return false;
    }
    KX2_ERROR("Refused the data-file name '" + fileName + "': it leaves the data folder.");
    return true;
}

}  // namespace

// Only records the file name; nothing is read until Load or LoadFiles runs.
PropertyStore::PropertyStore(const std::string& fileName) : PropertyNode(std::string(), "root")
{
    if (!fileName.empty()) {
        AddFile(fileName);
    }
}

PropertyStore::~PropertyStore() = default;

// Copies the settings and clones every child; m_RetryCount is not copied.
AbstractPropertyPtr PropertyStore::Clone() const
{
    boost::shared_ptr<PropertyStore> copy = boost::make_shared<PropertyStore>();
    copy->m_FileNames = m_FileNames;
    copy->m_FileName = m_FileName;
    copy->m_ArchiveType = m_ArchiveType;
    copy->m_UseAttributes = m_UseAttributes;
    copy->m_CondenseWhiteSpace = m_CondenseWhiteSpace;
    copy->m_KeepComments = m_KeepComments;
    for (const PropertyMap::value_type& entry : m_PropertyMap) {
        copy->InsertProperty(entry.second->Clone());
    }
    return copy;
}

void PropertyStore::CopyFrom(const AbstractPropertyPtr& other)
{
    PropertyNode::CopyFrom(other);
    const PropertyStore* store = dynamic_cast<const PropertyStore*>(other.get());
    if (store == nullptr || store == this) {
        return;
    }
    m_FileNames = store->m_FileNames;
    m_FileName = store->m_FileName;
    m_ArchiveType = store->m_ArchiveType;
    m_UseAttributes = store->m_UseAttributes;
    m_CondenseWhiteSpace = store->m_CondenseWhiteSpace;
    m_KeepComments = store->m_KeepComments;
}

// The file added last becomes the one Save writes, while every added name stays for LoadFiles.
void PropertyStore::AddFile(const std::string& fileName)
{
    KX2_ASSERT(!fileName.empty(), "");
    m_FileNames.push_back(fileName);
    m_FileName = fileName;
}

ArchiveType PropertyStore::GetEffectiveArchiveType() const
{
    // ARCHIVE_USE_CURRENT defers to the archive type FileArchive reports at the time of the call.
    return m_ArchiveType.IsSet(ARCHIVE_USE_CURRENT) ? FileArchive::GetArchiveType() : m_ArchiveType;
}

bool PropertyStore::LoadFiles()
{
    bool allLoaded = true;
    KXVector<std::string> names = m_FileNames;
    for (const std::string& name : names) {
        // Reset for each file so that each file gets its own single retry.
        m_RetryCount = 0;
        // LoadStore stands left of &&, so every file is still loaded after one of them fails.
        allLoaded = LoadStore(name, GetEffectiveArchiveType()) && allLoaded;
    }
    return allLoaded;
}

bool PropertyStore::Load(const std::string& fileName)
{
    // Meant for a store with no files recorded yet; the name becomes its only file.
    KX2_ASSERT(m_FileNames.size() == 0, "");
    AddFile(fileName);
    return LoadStore(fileName, GetEffectiveArchiveType());
}

bool PropertyStore::LoadStore(const std::string& aFileName, ArchiveType archiveType)
{
    KX2_ASSERT(!aFileName.empty(), "");
    if (aFileName.empty() || RefuseOutsideName(aFileName)) {
        return false;
    }
    const std::string name = NormalizeFileName(aFileName);
    TiXmlDocument document;
    XmlError error;

    // Archive loads are not retried: a read or parse failure is reported and returns false at
    // once.
    if (archiveType != ARCHIVE_FILE) {
        MemoryBuffer_t<unsigned char> buffer;
        if (!FileArchive::LoadFile(name, buffer, archiveType)) {
            Platform::OutputDebugStringFormat("The %s file '%s' couldn't be loaded.\n",
                                archiveType.IsSet(ARCHIVE_ENCRYPTED) ? "ENCRYPTED" : "ZIP", name.c_str());
            return false;
        }
        std::string text(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
        if (!ParseXml(document, text, m_CondenseWhiteSpace, error)) {
            KX2_LOG(LOG_WARNING, "(%d) : (col %d) [%s]", error.row, error.column, error.description.c_str());
            KX2_ERROR("This XML document contains an error.");
            return false;
        }
        return WalkDocument(document);
    }

    FileProblem found;
    std::string path = FindDataFile(name, std::string(), found);
    if (!path.empty()) {
        std::string text;
        std::string problem;
        if (!ReadPropertyFile(path, text, problem)) {
            // Setting the description skips the parse and sends the read failure to the same
            // report as a parse error.
            error.description = "Failed to read file: " + problem;
        }
        if (error.description.empty() && ParseXml(document, text, m_CondenseWhiteSpace, error)) {
            return WalkDocument(document);
        }
        std::string where = GetWorkingDirectory();
        std::string line = FormatString("%s/%s(%d) : column %d: \"%s\"", where.c_str(), name.c_str(),
                                        error.row, error.column, error.description.c_str());
        // On the retry itself, a second failure returns false without another report.
        if (m_RetryCount != 0) {
            return false;
        }
        KX2_ERROR("XML file load failed. Correct and press 'Ignore' to try again.\n" + line);
        ++m_RetryCount;
        // Reloads once with m_RetryCount at 1, using the archive type current at that moment.
        return LoadStore(aFileName, GetEffectiveArchiveType());
    }

    if (m_RetryCount != 0) {
        return false;
    }
    std::string message = found.m_Missing ? "The file '" + name + "' could not be found."
                                          : "The file '" + name + "' could not be opened: " + found.m_Reason + ".";
    // When only the scrambled file exists it is loaded as ARCHIVE_ENCRYPTED without using the
    // retry, and that call takes the archive branch, which never recurses.
    if (!FindDataFile(MakeArchiveFileName(name, ARCHIVE_ENCRYPTED)).empty()) {
        Platform::OutputDebugStringFormat("%s Trying the scrambled version...\n", message.c_str());
        return LoadStore(name, ARCHIVE_ENCRYPTED);
    }
    KX2_ERROR(message + " Press 'Ignore' to try again.");
    ++m_RetryCount;
    return LoadStore(aFileName, GetEffectiveArchiveType());
}

bool PropertyStore::IsValidXMLFile(const std::string& fileName) const
{
    FileProblem ignored;
    return IsValidXMLFile(fileName, ignored);
}

bool PropertyStore::IsValidXMLFile(const std::string& fileName, FileProblem& problem) const
{
    // Cleared first so that a successful check leaves no stale problem from an earlier call.
    problem = FileProblem();
    KX2_ASSERT(!fileName.empty(), "");
    if (fileName.empty() || RefuseOutsideName(fileName)) {
        return false;
    }
    const std::string name = NormalizeFileName(fileName);
    ArchiveType type = GetEffectiveArchiveType();
    std::string text;
    if (type.IsSet(ARCHIVE_ZIP)) {
        MemoryBuffer_t<unsigned char> buffer;
        if (!FileArchive::LoadFile(name, buffer, type)) {
            return false;
        }
        text.assign(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
    } else {
        // Files outside a zip are looked up under the name MakeArchiveFileName gives for the type,
        // so a scrambled file is found by its scrambled name.
        const std::string path = FindDataFile(MakeArchiveFileName(name, type), std::string(), problem);
        if (path.empty()) {
            return false;
        }
        if (type == ARCHIVE_FILE) {
            std::string refused;
            if (!ReadPropertyFile(path, text, refused)) {
                // A file too big to read is damaged, not unreadable.
                problem = CheckDataFile(path);
                return false;
            }
        } else {
            if (!ReadWholeFile(path, text, problem)) {
                return false;
            }
            // The bytes go through the same ScrambleBuffer call that Save uses before writing;
            // ParseXml still applies the size limit afterwards, since this read has none.
            ScrambleBuffer(reinterpret_cast<unsigned char*>(&text[0]), text.size());
        }
    }
    TiXmlDocument document;
    XmlError error;
    return ParseXml(document, text, m_CondenseWhiteSpace, error);
}

// Parses with white space condensed whatever the store's setting, and gives any error with its
// line and column through Describe.
bool PropertyStore::CheckXMLFile(const std::string& folder, const std::string& fileName, std::string& problem)
{
    FileProblem found;
    const std::string path = FindDataFile(NormalizeFileName(fileName), folder, found);
    std::string text;
    if (path.empty()) {
        problem = found.m_Missing ? "no such file" : found.m_Reason;
        return false;
    }
    if (!ReadPropertyFile(path, text, problem)) {
        return false;
    }
    TiXmlDocument document;
    XmlError error;
    if (ParseXml(document, text, true, error)) {
        return true;
    }
    problem = Describe(error);
    return false;
}

// The bytes come by value, so descrambling never alters the caller's text; empty text is parsed as
// it is.
bool PropertyStore::IsValidXMLText(std::string bytes, ArchiveType type)
{
    if (type.IsSet(ARCHIVE_ENCRYPTED) && !bytes.empty()) {
        ScrambleBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    }
    TiXmlDocument document;
    XmlError error;
    return ParseXml(document, bytes, true, error);
}

bool PropertyStore::WalkDocument(const TiXmlDocument& document)
{
    // The top-level elements are only containers: their children become this store's children and
    // their own tag and attributes are dropped, which matches Save wrapping everything in the
    // store's own element.
    for (const TiXmlElement* top = document.FirstChildElement(); top != nullptr;
         top = top->NextSiblingElement()) {
        for (const TiXmlNode* child = top->FirstChild(); child != nullptr; child = child->NextSibling()) {
            AbstractPropertyPtr prop = CreateFromXML(*child);
            if (prop) {
                InsertProperty(prop);
            }
        }
    }
    // Returns true whenever it is reached; elements that yield nothing are skipped.
    return true;
}

AbstractPropertyPtr PropertyStore::CreateFromXML(const TiXmlNode& xmlNode) const
{
    if (const TiXmlElement* element = xmlNode.ToElement()) {
        return CreateData(*element);
    }
    // Comments are kept only with m_KeepComments; text, declarations and other nodes yield null,
    // which the callers skip.
    if (m_KeepComments && xmlNode.ToComment() != nullptr) {
        return boost::make_shared<PropertyValue>(xmlNode.ValueStr());
    }
    return AbstractPropertyPtr();
}

AbstractPropertyPtr PropertyStore::CreateData(const TiXmlElement& element) const
{
    const std::string* idAttribute = element.Attribute(std::string("id"));
    const std::string id = idAttribute != nullptr ? *idAttribute : std::string();
    const std::string& tag = element.ValueStr();
    const std::string* text = FirstText(element);

    if (tag == "Vector") {
        boost::shared_ptr<PropertyVector> vector = boost::make_shared<PropertyVector>(id);
        for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
            AbstractPropertyPtr prop = CreateFromXML(*child);
            if (prop) {
                vector->InsertProperty(prop);
            }
        }
        return vector;
    }

    if (IsValueTag(tag)) {
        const std::string* valueAttribute = element.Attribute(std::string("value"));
        std::string valueText = valueAttribute != nullptr ? *valueAttribute : std::string();
        // Text inside the element wins over a value attribute: <Integer id="n" value="3"/> gives
        // "3", and <Integer id="n">4</Integer> gives "4".
        return boost::make_shared<PropertyValue>(id, tag, text != nullptr ? *text : valueText);
    }

    // Without attributes, a leaf element or one that starts with text becomes an attribute-flagged
    // value named by its tag: <name>Ann</name> gives the id name and the text Ann.
    if (!m_UseAttributes && (element.NoChildren() || element.FirstChild()->ToText() != nullptr)) {
        return boost::make_shared<PropertyValue>(tag, text != nullptr ? *text : std::string(), true);
    }

    AbstractPropertyPtr newProp = boost::make_shared<PropertyNode>(id, tag);
    PropertyNode& node = static_cast<PropertyNode&>(*newProp);
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        // The id attribute names the node itself, so it is not stored as a child.
        if (attribute->NameTStr() != "id") {
            node.InsertProperty(boost::make_shared<PropertyValue>(attribute->NameTStr(), attribute->ValueStr(), true));
        }
    }
    if (text != nullptr && m_UseAttributes) {
        node.InsertProperty(boost::make_shared<PropertyValue>("value", "String", *text));
    }
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        AbstractPropertyPtr prop = CreateFromXML(*child);
        if (!prop) {
            continue;
        }
        // Two children with one id are not expected; if it happens, InsertProperty lets the later
        // one replace the earlier.
        KX2_ASSERT(!static_pointer_cast<PropertyNode>(newProp)->HasProperty(prop->GetId()), "");
        node.InsertProperty(prop);
    }
    return newProp;
}

void PropertyStore::AddIdToXML(const AbstractProperty& prop, TiXmlElement* element) const
{
    if (!prop.GetId().empty()) {
        element->SetAttribute(std::string("id"), prop.GetId());
    }
}

void PropertyStore::AddToXML(const AbstractProperty& property, TiXmlNode* parent, bool asAttribute) const
{
    const AbstractProperty* prop = &property;
    if (prop->IsType(PROPERTY_COMMENT)) {
        if (m_KeepComments) {
            parent->LinkEndChild(new TiXmlComment(prop->GetId().c_str()));
        }
        return;
    }
    if (const PropertyValue* value = dynamic_cast<const PropertyValue*>(prop)) {
        TiXmlElement* parentElement = parent->ToElement();
        // A value is written as an attribute only when it is flagged as one, its parent is a node
        // rather than a vector, attributes are enabled and the parent is an element.
        if (value->IsAttribute() && asAttribute && m_UseAttributes && parentElement != nullptr) {
            parentElement->SetAttribute(value->GetId(), value->GetText());
            return;
        }
        // An attribute-flagged value written as an element gets the String tag, so CreateData
        // reads it back as a typed String value.
        TiXmlElement* element = new TiXmlElement(value->IsAttribute() ? std::string("String") : value->GetType());
        AddIdToXML(*value, element);
        // Empty text writes no text child, and reading it back without a value attribute gives
        // empty text again.
        if (!value->GetText().empty()) {
            element->LinkEndChild(new TiXmlText(value->GetText()));
        }
        parent->LinkEndChild(element);
        return;
    }
    KX2_ASSERT(!prop->GetType().empty(), "");
    TiXmlElement* element = new TiXmlElement(prop->GetType());
    AddIdToXML(*prop, element);
    parent->LinkEndChild(element);
    if (const PropertyNode* node = dynamic_cast<const PropertyNode*>(prop)) {
        for (const AbstractPropertyPtr& child : node->GetProperties()) {
            AddToXML(*child, element, true);
        }
    } else if (const PropertyVector* vector = dynamic_cast<const PropertyVector*>(prop)) {
        for (const AbstractPropertyPtr& item : vector->GetProperties()) {
            // Vector items are never written as attributes, because asAttribute is false for them.
            AddToXML(*item, element, false);
        }
    }
}

void PropertyStore::Save()
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    // The store itself becomes the single top-level element, tagged with its type ("root" as
    // constructed) and carrying no id while its id is empty; WalkDocument later reads its children
    // back.
    AddToXML(*this, &document, false);
    TiXmlPrinter printer;
    document.Accept(&printer);
    std::string bytes = printer.Str();

    ArchiveType type = GetEffectiveArchiveType();
    if (type.IsSet(ARCHIVE_ENCRYPTED)) {
        // The text is scrambled after printing, so it is complete before its bytes change.
        ScrambleBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    }
    const std::string path = MakeArchiveFileName(m_FileName, type);
    // Written to the name MakeArchiveFileName gives for the type, with the file added last as the
    // base.
    WriteFileAtomically(path, bytes);
}

}  // namespace KX2
