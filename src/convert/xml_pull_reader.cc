#include "convert/xml_pull_reader.h"

#include <libxml/xmlreader.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace histconv {

namespace {

int ReadChunk(void* context, char* buffer, int length) {
  std::FILE* file = static_cast<std::FILE*>(context);
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), file);
  if (got == 0 && std::ferror(file)) return -1;
  return static_cast<int>(got);
}

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

void XmlPullReader::ReaderFreer::operator()(xmlTextReaderPtr reader) const {
  xmlFreeTextReader(reader);
}

XmlPullReader::XmlPullReader(const std::string& path) : path_(path) {
  file_.reset(OpenFileForRead(path).release());
  if (!file_) throw Error("cannot open " + path + ": " + std::strerror(errno));
  // No network access and no external entities; the document's own encoding is used.
  reader_.reset(xmlReaderForIO(ReadChunk, nullptr, file_.get(), path.c_str(), nullptr,
                               XML_PARSE_NONET));
  if (!reader_) throw Error("cannot read " + path + " as XML");
  // Parse errors are reported by Read(); keep libxml2 from printing them.
  xmlStructuredErrorFunc quiet = [](void*, auto) {};
  xmlTextReaderSetStructuredErrorHandler(reader_.get(), quiet, nullptr);
}

XmlPullReader::~XmlPullReader() = default;

bool XmlPullReader::Read() {
  const int rc = xmlTextReaderRead(reader_.get());
  if (rc == 1) return true;
  if (rc == 0) return false;
  throw XmlError(path_ + " is not well-formed XML");
}

int XmlPullReader::NodeType() const { return xmlTextReaderNodeType(reader_.get()); }

std::string_view XmlPullReader::Name() const {
  return View(xmlTextReaderConstName(reader_.get()));
}

bool XmlPullReader::IsEmptyElement() const {
  return xmlTextReaderIsEmptyElement(reader_.get()) == 1;
}

bool XmlPullReader::MoveToNextAttribute() {
  const int rc = xmlTextReaderMoveToNextAttribute(reader_.get());
  if (rc < 0) throw XmlError(path_ + " is not well-formed XML");
  return rc == 1;
}

std::string_view XmlPullReader::Value() const {
  return View(xmlTextReaderConstValue(reader_.get()));
}

}  // namespace histconv
