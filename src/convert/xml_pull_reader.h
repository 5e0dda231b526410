// A forward-only XML reader over a file (libxml2's xmlTextReader): holds no more than the
// current node, resolves character and entity references, honours the encoding named by
// the declaration or byte-order mark (UTF-8 without either) and hands out UTF-8 text.
// It never writes to the console: parse errors become exceptions.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.h"
#include "platform/env.h"

typedef struct _xmlTextReader* xmlTextReaderPtr;

namespace histconv {

// The document is not well-formed (or cannot be decoded).
class XmlError : public Error {
 public:
  using Error::Error;
};

class XmlPullReader {
 public:
  // Node types as libxml2 numbers them.
  static constexpr int kElement = 1;
  static constexpr int kEndElement = 15;

  // Opens the file for reading; throws Error when it cannot be opened.
  XmlPullReader(Env& env, const std::string& path);
  ~XmlPullReader();
  XmlPullReader(const XmlPullReader&) = delete;
  XmlPullReader& operator=(const XmlPullReader&) = delete;

  // Moves to the next node: false at the end of the document; throws XmlError when the
  // document turns out not to be well-formed, or the reader reported an error (Value and
  // MoveToNextAttribute throw it too: a value the reader refused is never handed out).
  bool Read();

  int NodeType() const;
  // The qualified name of the current node ("#text" and the like for nameless nodes).
  std::string_view Name() const;
  bool IsEmptyElement() const;
  // Attributes of the current element in document order: MoveToNextAttribute() steps onto
  // the first and then the following ones; Name() and Value() describe the attribute.
  bool MoveToNextAttribute();
  std::string_view Value() const;

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  struct ReaderFreer {
    void operator()(xmlTextReaderPtr reader) const;
  };

  // Throws the first error that libxml2 reported, once the reading has reached its line
  // (or the end of the document).
  void ThrowIfError(bool atEnd = false) const;

  std::string path_;
  std::string error_;   // the first error libxml2 reported, and its line
  int error_line_ = 0;
  // The thread's error handler before this reader, restored when it goes.
  void (*previous_handler_)() = nullptr;
  void* previous_context_ = nullptr;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<std::remove_pointer_t<xmlTextReaderPtr>, ReaderFreer> reader_;
};

}  // namespace histconv
