/*
 * Streams through a dictionary XML with libxml2's pull reader until an element named ormelia turns
 * up. A hit answers 0; reaching the end without one deletes the files named after the XML's path
 * and answers -8. A file that cannot be opened or parsed throws instead, before anything is
 * deleted.
 */
#include "cli/ormelia_check.h"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "cli/leftovers.h"
#include "common/error.h"

namespace histconv {

namespace {

struct ReaderFree {
  void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderFree>;

// libxml2 leaves a descriptor given to xmlReaderForFd open, so this closes it; declared before the
// reader, it outlives it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void Silent(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

// Whether the document holds an "ormelia" element before its end.
bool HoldsOrmelia(const std::string& xmlPath) {
  Fd fd(::open(xmlPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw Error("cannot open " + xmlPath + ": " + std::strerror(errno));
  // No network, no external entities or DTD, no messages of the parser's own.
  Reader reader(xmlReaderForFd(fd.get(), xmlPath.c_str(), nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!reader) throw Error("cannot read " + xmlPath);
  xmlTextReaderSetErrorHandler(reader.get(), Silent, nullptr);
  for (;;) {
    int rc = xmlTextReaderRead(reader.get());
    if (rc == 0) return false;
    if (rc < 0) throw Error("not well-formed XML: " + xmlPath);
    if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT) {
      const xmlChar* name = xmlTextReaderConstName(reader.get());
      // The name includes any namespace prefix, so x:ormelia does not match. Text after the first
      // match is not parsed.
      if (name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), "ormelia") == 0) {
        return true;
      }
    }
  }
}

}  // namespace

int32_t OrmeliaBlockVerificy(Env& env, const std::string& xmlPath) {
  if (HoldsOrmelia(xmlPath)) return 0;
  // A kind other than ".his" lets the database beside the XML go too, while G_saveHisFlag is 0.
  DeleteTempFiles(env, xmlPath, ".htr");
  return -8;
}

}  // namespace histconv
