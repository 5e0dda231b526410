#include "convert/xml_pull_reader.h"

#include <libxml/xmlreader.h>

#include <cstring>

#include "convert/xml_encodings.h"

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

XmlPullReader::XmlPullReader(Env& env, const std::string& path) : path_(path) {
  RegisterXmlEncodings();
  file_.reset(env.OpenFileForRead(path).release());   // "не удается открыть <path>: ..."
  // No network access and no external entities; the document's own encoding is used.
  reader_.reset(xmlReaderForIO(ReadChunk, nullptr, file_.get(), path.c_str(), nullptr,
                               XML_PARSE_NONET | XML_PARSE_BIG_LINES));
  if (!reader_) throw Error("не удается прочитать " + path + " как XML");
  // Errors are kept for Read(), MoveToNextAttribute() and Value() to report; libxml2
  // prints nothing. An error while a value is read (an entity expanded past the reader's
  // limits) leaves that value empty or absent, so it must not go unnoticed.
  // The reader parses ahead of the node it hands out, so an error is reported once the
  // reading reaches its line: a section before it is not failed by it.
  xmlStructuredErrorFunc keep = [](void* self, auto error) {
    if (error == nullptr || error->level < XML_ERR_ERROR) return;
    XmlPullReader& reader = *static_cast<XmlPullReader*>(self);
    if (!reader.error_.empty()) return;
    std::string text = error->message != nullptr ? error->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    reader.error_ = text.empty() ? "error" : text;
    reader.error_line_ = error->line;
  };
  xmlTextReaderSetStructuredErrorHandler(reader_.get(), keep, this);
  // An attribute value longer than libxml2's text limit (entities expanded into it) fails
  // in a buffer of the reader, which reports to the thread's handler, not the reader's: it
  // is kept the same way while this reader lives (error_line_ 0: at once).
  previous_handler_ = reinterpret_cast<void (*)()>(xmlStructuredError);
  previous_context_ = xmlStructuredErrorContext;
  xmlSetStructuredErrorFunc(this, keep);
}

XmlPullReader::~XmlPullReader() {
  xmlSetStructuredErrorFunc(previous_context_,
                            reinterpret_cast<xmlStructuredErrorFunc>(previous_handler_));
}

void XmlPullReader::ThrowIfError(bool atEnd) const {
  if (error_.empty()) return;
  if (!atEnd) {
    xmlNodePtr node = xmlTextReaderCurrentNode(reader_.get());
    if (node != nullptr && node->type == XML_ATTRIBUTE_NODE) node = node->parent;
    const long line = node != nullptr ? xmlGetLineNo(node) : -1;
    if (line > 0 && error_line_ > line) return;
  }
  throw XmlError(path_ + ": нарушена структура XML в строке " + std::to_string(error_line_) +
                 " (" + error_ + ")");
}


bool XmlPullReader::Read() {
  const int rc = xmlTextReaderRead(reader_.get());
  ThrowIfError(rc != 1);
  if (rc == 1) return true;
  if (rc == 0) return false;
  throw XmlError(path_ + ": нарушена структура XML");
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
  ThrowIfError();
  if (rc < 0) throw XmlError(path_ + ": нарушена структура XML");
  return rc == 1;
}

std::string_view XmlPullReader::Value() const {
  const xmlChar* value = xmlTextReaderConstValue(reader_.get());
  ThrowIfError();
  if (value == nullptr && xmlTextReaderNodeType(reader_.get()) == XML_READER_TYPE_ATTRIBUTE) {
    throw XmlError(path_ + ": не удается прочитать значение атрибута " + std::string(Name()));
  }
  return View(value);
}

}  // namespace histconv
