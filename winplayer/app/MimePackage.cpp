// The MIME types of the formats the shared database lacks, and our package that describes them.
#include "winplayer/app/AssociationFiles.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cstring>

namespace associations {

namespace {

// The default namespace that PackageText writes on the package's mime-info root element.
constexpr const char* Namespace = "http://www.freedesktop.org/standards/shared-mime-info";

// A format's fixed arrays end in unused slots (null extensions, signatures with empty text, a null
// shared extension); FromKnown and TuneType skip those slots.
struct KnownFormat {
    const char* Type;
    const char* Comment;
    std::array<const char*, 6> Extensions;
    std::array<MimeTypeInfo::Magic, 3> Signatures;
    // Every format keeps this priority for its magic element, except SNDH, which lowers it to 30.
    int MagicPriority = 50;
    // Extensions that other types also claim: PackageText gives their globs the weight
    // LowGlobWeight.
    std::array<const char*, 1> SharedExtensions = {};
};

// The formats of the player's plug-ins; a plug-in's other extensions get a type of their own.
const KnownFormat Known[] = {
    // "ICE!" starts every file the packer made, modules of other formats too, and "*.snd" is also
    // Sun audio: both yield to other types that match a file's content.
    {"application/x-sndh",
     "Atari ST SNDH tune",
     {"sndh", "snd"},
     {{{12, "SNDH"}, {0, "ICE!"}, {0, "Ice!"}}},
     30,
     {"snd"}},
    {"application/x-tfmx", "TFMX module", {"tfx", "tfmx", "mdat"}, {{{0, "TFMX-SONG"}}}},
    {"application/x-future-composer",
     "Future Composer module",
     {"fc13", "fc14", "fc3", "fc4"},
     {{{0, "SMOD"}, {0, "FC14"}}}},
    {"application/x-hippel", "Hippel module", {"hip", "soc", "sco", "scw", "hiw", "h7v"}, {{{0, "COSO"}}}},
    {"application/x-whittaker", "David Whittaker module", {"dw"}, {}},
    {"application/x-tsd", "TSD tune", {"tsd"}, {}},
};

// Copies only the filled signature and shared-extension slots. For SNDH this keeps all three
// signatures, the priority 30 and the one shared "snd".
MimeTypeInfo FromKnown(const KnownFormat& format) {
    MimeTypeInfo info{format.Type, format.Comment, {}, {}};
    for (const MimeTypeInfo::Magic& magic : format.Signatures)
        if (!magic.Text.empty()) info.Signatures.push_back(magic);
    info.MagicPriority = format.MagicPriority;
    for (const char* shared : format.SharedExtensions)
        if (shared != nullptr) info.SharedExtensions.push_back(shared);
    return info;
}

} // namespace

// Extensions are compared exactly, so "SNDH" does not find the SNDH format and gets a type built
// from its own text.
MimeTypeInfo TuneType(const std::string& extension) {
    for (const KnownFormat& format : Known) {
        for (const char* known : format.Extensions)
            if (known != nullptr && extension == known) return FromKnown(format);
    }
    // A MIME subtype takes letters, digits and a few marks only.
    std::string subtype;
    // For example, "Mod_2" becomes "mod-2": the capital is lowered, "_" turns into "-", and digits
    // stay as they are.
    for (char c : extension) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        subtype += plain ? c : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : '-';
    }
    // The comment keeps the extension as given, for example "Tiv tune (*.Mod_2)". An empty
    // extension yields the bare prefix "application/x-tiv-".
    return {"application/x-tiv-" + subtype, "Tiv tune (*." + extension + ")", {}, {}};
}

// The signature is matched at offset 1, after the length byte.
MimeTypeInfo PlaylistType() {
    // The file starts with its version string, behind one length byte.
    return {"application/x-tiv-playlist", "Tiv playlist", {}, {{1, "TIV-PL-Ver.1.00"}}};
}

// Maps each mime-type's type attribute to the extensions of its "*." globs; for example, "*.tfx"
// gives "tfx". A file that cannot be read gives an empty map.
std::map<std::string, std::vector<std::string>> ReadPackage(const std::string& path) {
    std::map<std::string, std::vector<std::string>> types;
    std::string text;
    if (!ReadWholeFile(path, text)) return types;
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    std::string current;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("mime-type")) {
            current = xml.attributes().value("type").toString().toStdString();
            // Listed even when it has no globs, so a type with no extensions still appears.
            types[current];
        } else if (xml.name() == QLatin1String("glob") && !current.empty()) {
            const std::string pattern = xml.attributes().value("pattern").toString().toStdString();
            // This is a prefix test: patterns such as "README" or "foo*" are skipped.
            if (pattern.rfind("*.", 0) == 0) types[current].push_back(pattern.substr(2));
        }
    }
    // Any parse error throws away everything read so far: callers get either all of the package or
    // none of it.
    if (xml.hasError()) types.clear();
    return types;
}

// Writes one mime-type element per entry, in the order given, each with a comment, an icon, its
// globs and an optional magic block.
std::string PackageText(const std::vector<MimeTypeInfo>& types) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(Namespace);
    xml.writeStartElement("mime-info");
    for (const MimeTypeInfo& type : types) {
        xml.writeStartElement("mime-type");
        xml.writeAttribute("type", QString::fromStdString(type.Type));
        xml.writeTextElement("comment", QString::fromStdString(type.Comment));
        xml.writeEmptyElement("generic-icon");
        // Only the playlist type gets the text icon; each tune type gets the audio icon.
        xml.writeAttribute("name", type.Type == PlaylistType().Type ? "text-x-generic" : "audio-x-generic");
        for (const std::string& extension : type.Extensions) {
            xml.writeEmptyElement("glob");
            xml.writeAttribute("pattern", QString::fromStdString("*." + extension));
            if (std::find(type.SharedExtensions.begin(), type.SharedExtensions.end(), extension) !=
                type.SharedExtensions.end())
                xml.writeAttribute("weight", QString::number(LowGlobWeight));
        }
        // A type with no signatures gets no magic element, so its priority is never written.
        if (!type.Signatures.empty()) {
            xml.writeStartElement("magic");
            xml.writeAttribute("priority", QString::number(type.MagicPriority));
            for (const MimeTypeInfo::Magic& magic : type.Signatures) {
                xml.writeEmptyElement("match");
                xml.writeAttribute("type", "string");
                xml.writeAttribute("value", QString::fromStdString(magic.Text));
                xml.writeAttribute("offset", QString::number(magic.Offset));
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out.toStdString();
}

} // namespace associations
