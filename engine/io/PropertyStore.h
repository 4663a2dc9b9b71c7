#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KXVector.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/PropertyNode.h"

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace KX2 {

struct FileProblem;

// A property node filled from one or more XML property files, able to write
// itself back to one. A later property with an existing id replaces the
// earlier one, also across files.
class PropertyStore : public PropertyNode {
public:
    // Larger property files are refused before they are read: parsing one
    // of tens of megabytes takes many seconds and gigabytes of memory.
    static constexpr uint64_t kMaxFileBytes = 4u * 1024u * 1024u;

    explicit PropertyStore(const std::string& fileName = std::string());
    ~PropertyStore() override;

    AbstractPropertyPtr Clone() const override;
    void CopyFrom(const AbstractPropertyPtr& other) override;

    // Writes one property under the parent; `asAttribute` lets an attribute
    // value become an attribute of the parent element.
    virtual void AddToXML(const AbstractProperty& prop, TiXmlNode* parent, bool asAttribute) const;
    virtual void AddIdToXML(const AbstractProperty& prop, TiXmlElement* element) const;

    void AddFile(const std::string& fileName);
    // Loads every file added, also after a failure; true when all loaded.
    bool LoadFiles();
    bool Load(const std::string& fileName);
    bool LoadStore(const std::string& aFileName, ArchiveType archiveType);
    // Whether the file exists in the store's form and parses; the store is not changed.
    bool IsValidXMLFile(const std::string& fileName) const;
    // The same; `problem` says why a file that may be there could not be
    // read (missing: nothing is there), not why it does not parse.
    bool IsValidXMLFile(const std::string& fileName, FileProblem& problem) const;
    // Whether the plain file `fileName`, looked up in `folder`, can be read
    // and parses; otherwise `problem` says why (the system's error, or the
    // parser's with line and column).
    static bool CheckXMLFile(const std::string& folder, const std::string& fileName, std::string& problem);
    // Whether the bytes of a file stored in the form `type` parse.
    static bool IsValidXMLText(std::string bytes, ArchiveType type);
    // Writes the store to its file name (with ".!" and scrambled when the
    // type says so) in one atomic step, with mode 0600.
    void Save();

    // The current archive type when the store's type is ARCHIVE_USE_CURRENT.
    ArchiveType GetEffectiveArchiveType() const;
    ArchiveType GetArchiveType() const { return m_ArchiveType; }
    void SetArchiveType(ArchiveType archiveType) { m_ArchiveType = archiveType; }
    const std::string& GetFileName() const { return m_FileName; }
    void SetFileName(const std::string& fileName) { m_FileName = fileName; }
    const KXVector<std::string>& GetFileNames() const { return m_FileNames; }
    void ResetRetryCount() { m_RetryCount = 0; }
    void SetUseAttributes(bool useAttributes) { m_UseAttributes = useAttributes; }
    void SetCondenseWhiteSpace(bool condense) { m_CondenseWhiteSpace = condense; }
    void SetKeepComments(bool keepComments) { m_KeepComments = keepComments; }

private:
    bool WalkDocument(const TiXmlDocument& document);
    AbstractPropertyPtr CreateFromXML(const TiXmlNode& xmlNode) const;
    AbstractPropertyPtr CreateData(const TiXmlElement& element) const;

    KXVector<std::string> m_FileNames;
    int32_t m_RetryCount = 0;
    std::string m_FileName;
    ArchiveType m_ArchiveType = ARCHIVE_USE_CURRENT;
    bool m_UseAttributes = true;
    bool m_CondenseWhiteSpace = true;
    bool m_KeepComments = false;
};

typedef boost::shared_ptr<PropertyStore> PropertyStorePtr;

}  // namespace KX2
