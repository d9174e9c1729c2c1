// The messages of the sync service's XRPC protocol, as the SOAP compiler reads them
// (soapcpp2 -qOZWebSync): it writes their serializers into namespace OZWebSync. One call
// posts a "request" naming its functions ("fn"), each with its arguments as a tree of
// "map", "list" and "val"; the answer is a "response" with one "fn" result per function,
// or an "error". Element names carry no prefix; a trailing underscore of a member is not
// part of its element name. Every single child may be absent; an attribute is written
// only when set.

#import "stlvector.h"
#import "xop.h"

class map;

// One value: its text is the element's text.
class val {
 public:
  @std::string* name;
  std::wstring __item;
};

// An attachment of an upload, referenced by its content id.
class include {
 public:
  @std::string* name;
  @std::string* href;
  _xop__Include* xop__Include;
};

// A fault of the service: its code, and its text as the element's text.
class error {
 public:
  @std::string* code;
  std::string __item;
};

class list {
 public:
  @std::string* name;
  std::vector<val*> val_;
  std::vector<map*> map_;
};

class map {
 public:
  @std::string* name;
  include* include_;
  std::vector<val*> val_;
  std::vector<list*> list_;
};

class fn {
 public:
  @std::string* name;
  @std::string* rc;
  map* map_;
  val* val_;
  list* list_;
  error* error_;
};

class request {
 public:
  @std::string* src;
  std::vector<fn*> fn_;
};

class response {
 public:
  @std::string* src;
  error* error_;
  std::vector<fn*>* fn_;
};
