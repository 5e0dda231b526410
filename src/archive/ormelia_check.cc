#include "archive/ormelia_check.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/leftovers.h"
#include "common/error.h"
#include "convert/xml_encodings.h"

namespace histconv {

namespace {

// The search is done with libxml2's push parser and a SAX handler of our own: the parser
// is fed the file chunk by chunk and stopped from inside the start-element callback, so
// nothing behind the first "ormelia" start tag is ever judged (a pull reader parses ahead
// and reports faults that lie past the element before it delivers the element).

struct ParserFree {
  void operator()(xmlParserCtxt* ctxt) const {
    // The document start callback makes a document to hold the internal subset.
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};
using Parser = std::unique_ptr<xmlParserCtxt, ParserFree>;

// Hung on the parser's _private: the callbacks get the parser itself as their user data,
// which the SAX2 handlers of the internal subset require.
struct SearchState {
  bool found = false;
  // The document was already not well-formed when the element was met.
  bool faultBefore = false;
};

void StartElement(void* userData, const xmlChar* localname, const xmlChar* prefix,
                  const xmlChar*, int, const xmlChar**, int, int, const xmlChar**) {
  auto* ctxt = static_cast<xmlParserCtxt*>(userData);
  auto* state = static_cast<SearchState*>(ctxt->_private);
  if (state->found || prefix != nullptr) return;
  if (std::strcmp(reinterpret_cast<const char*>(localname), "ormelia") != 0) return;
  state->found = true;
  state->faultBefore = ctxt->wellFormed == 0;
  xmlStopParser(ctxt);
}

// The parser says nothing of its own.
void SilentMessage(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

xmlSAXHandler SearchHandler() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = StartElement;
  // The internal subset is kept so that the entities it declares are known; no text, no
  // tree of elements, no external subset or external entity is ever loaded.
  sax.startDocument = xmlSAX2StartDocument;
  sax.internalSubset = xmlSAX2InternalSubset;
  sax.entityDecl = xmlSAX2EntityDecl;
  sax.getEntity = xmlSAX2GetEntity;
  sax.getParameterEntity = xmlSAX2GetParameterEntity;
  sax.warning = SilentMessage;
  sax.error = SilentMessage;
  sax.fatalError = SilentMessage;
  sax.serror = SilentStructured;
  return sax;
}

// Whether the document holds an "ormelia" element before its end.
bool HoldsOrmelia(Env& env, const std::string& xmlPath) {
  RegisterXmlEncodings();
  StdioFile file = env.OpenFileForRead(xmlPath);   // "не удается открыть <path>: ..."

  std::vector<char> buffer(64 * 1024);
  // The first bytes go to the parser at its creation, for the detection of the encoding.
  size_t head = std::fread(buffer.data(), 1, 4, file.get());
  if (std::ferror(file.get())) throw Error("не удается прочитать " + xmlPath);

  SearchState state;
  xmlSAXHandler sax = SearchHandler();
  Parser parser(xmlCreatePushParserCtxt(&sax, nullptr, buffer.data(), static_cast<int>(head),
                                        xmlPath.c_str()));
  if (!parser) throw Error("не удается прочитать " + xmlPath);
  parser->_private = &state;
  // No network; no external DTD, no entity substitution, no validation.
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
  parser->replaceEntities = 0;
  parser->loadsubset = 0;
  parser->validate = 0;

  // After each chunk: whether the element was met; throws when the document was found not
  // well-formed before it.
  auto found = [&](int rc) {
    const bool fault = state.found ? state.faultBefore : (rc != 0 || parser->wellFormed == 0);
    if (fault) throw Error(xmlPath + ": нарушена структура XML");
    return state.found;
  };

  for (;;) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (std::ferror(file.get())) throw Error("не удается прочитать " + xmlPath);
    if (n == 0) break;
    if (found(xmlParseChunk(parser.get(), buffer.data(), static_cast<int>(n), 0))) return true;
  }
  return found(xmlParseChunk(parser.get(), nullptr, 0, 1));
}

}  // namespace

int32_t OrmeliaBlockVerificy(Env& env, const std::string& xmlPath) {
  if (HoldsOrmelia(env, xmlPath)) return 0;
  DeleteTempFiles(env, xmlPath, ".htr");
  return -8;
}

}  // namespace histconv
