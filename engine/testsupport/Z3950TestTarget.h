#pragma once

// A catalogue target on loopback for tests: answers Init, Search and Present of the
// catalogue protocol (Z39.50) from records it is given, and can misbehave on request.
// Its encoder and decoder are its own, so that the client is checked against a
// second reading of the protocol.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {

class Z3950TestTarget {
 public:
  enum class Behaviour {
    kNormal,
    kStallAfterInit,   // accepts the search and never answers
    kRefuseInit,       // answers the Init with result false
    kOversizedRecord,  // each present answer says it is larger than any client takes
    kHugeCount,        // finds 2^31 records; presents what it has
    kDropAfterInit,    // closes the connection when a search comes
    kInitManyTimes,    // answers the Init 20,000 times over
    kHugeAnswer,       // each present answer says it is 300 MB long and is sent until refused
    kEndlessAnswer,    // each present answer is of indefinite length and never ends (300 MB)
  };
  // How much the two large answers send at most.
  static constexpr std::size_t kHugeAnswerBytes = std::size_t{300} << 20;

  struct Record {
    std::string syntaxOid = "1.2.840.10003.5.10";
    std::string bytes;
  };

  Z3950TestTarget() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 8);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~Z3950TestTarget() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  Z3950TestTarget(const Z3950TestTarget&) = delete;
  Z3950TestTarget& operator=(const Z3950TestTarget&) = delete;

  std::uint16_t port() const { return m_port; }
  void setBehaviour(Behaviour b) { m_behaviour = b; }
  void setRecords(std::vector<Record> records) {
    std::lock_guard lock(m_mutex);
    m_records = std::move(records);
  }
  // The terms and (type, value) attributes of the last search, and the log-in sent.
  std::vector<std::string> lastTerms() const {
    std::lock_guard lock(m_mutex);
    return m_terms;
  }
  std::vector<std::pair<int, int>> lastAttributes() const {
    std::lock_guard lock(m_mutex);
    return m_attributes;
  }
  std::vector<std::string> lastLogin() const {
    std::lock_guard lock(m_mutex);
    return m_login;
  }
  int presents() const { return m_presents; }
  int connections() const { return m_connections; }

  // An ISO 2709 record of the given leader (24 bytes; its lengths are filled in),
  // control fields ("001", text) and data fields ("245", "10", {{'a', text}...}).
  struct Field {
    std::string tag;
    std::string indicators;  // empty for a control field
    std::vector<std::pair<char, std::string>> subfields;
    std::string control;
  };
  static std::string marc(std::string leader, const std::vector<Field>& fields) {
    std::string directory, data;
    for (const Field& f : fields) {
      std::string body;
      if (f.indicators.empty()) {
        body = f.control;
      } else {
        body = f.indicators;
        for (auto& [code, text] : f.subfields)
          body += std::string("\x1F") + code + text;
      }
      body += '\x1E';
      directory += f.tag + digits(body.size(), 4) + digits(data.size(), 5);
      data += body;
    }
    directory += '\x1E';
    const std::size_t base = 24 + directory.size();
    std::string record = directory + data + '\x1D';
    leader.resize(24, ' ');
    leader.replace(0, 5, digits(24 + record.size(), 5));
    leader.replace(12, 5, digits(base, 5));
    return leader + record;
  }

 private:
  static std::string digits(std::size_t n, int width) {
    std::string s = std::to_string(n);
    return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(s.size(), width),
                       '0') +
           s;
  }

  // --- a second, small reading of the encoding rules ---
  struct Tlv {
    int cls = 0;
    bool constructed = false;
    unsigned number = 0;
    std::string content;
  };
  // 0: more needed, -1: bad, else the element's size.
  static long long tlv(const std::string& in, std::size_t at, Tlv* out) {
    std::size_t i = at;
    if (in.size() < i + 2) return 0;
    const auto first = static_cast<unsigned char>(in[i++]);
    Tlv t;
    t.cls = first >> 6;
    t.constructed = first & 0x20;
    t.number = first & 0x1F;
    if (t.number == 0x1F) {
      t.number = 0;
      for (;;) {
        if (i >= in.size()) return 0;
        const auto b = static_cast<unsigned char>(in[i++]);
        t.number = (t.number << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
    }
    if (i >= in.size()) return 0;
    std::size_t length = static_cast<unsigned char>(in[i++]);
    if (length == 0x80) {
      // The indefinite form (YAZ sends it for longer constructed elements): the contents
      // end at two zero bytes.
      if (!t.constructed) return -1;
      std::size_t end = i;
      for (;;) {
        if (in.size() < end + 2) return 0;
        if (in[end] == 0 && in[end + 1] == 0) break;
        const long long n = tlv(in, end, nullptr);
        if (n <= 0) return n;
        end += static_cast<std::size_t>(n);
      }
      if (out) {
        t.content = in.substr(i, end - i);
        *out = std::move(t);
      }
      return static_cast<long long>(end + 2 - at);
    }
    if (length & 0x80) {
      const std::size_t n = length & 0x7F;
      if (n == 0 || n > 4) return -1;
      if (in.size() < i + n) return 0;
      length = 0;
      for (std::size_t k = 0; k < n; ++k)
        length = (length << 8) | static_cast<unsigned char>(in[i++]);
    }
    if (in.size() < i + length) return 0;
    if (out) {
      t.content = in.substr(i, length);
      *out = std::move(t);
    }
    return static_cast<long long>(i + length - at);
  }
  static std::vector<Tlv> kids(const std::string& content) {
    std::vector<Tlv> out;
    std::size_t at = 0;
    while (at < content.size()) {
      Tlv t;
      const long long n = tlv(content, at, &t);
      if (n <= 0) break;
      out.push_back(std::move(t));
      at += static_cast<std::size_t>(n);
    }
    return out;
  }
  static long long number(const std::string& c) {
    long long v = (!c.empty() && (static_cast<unsigned char>(c[0]) & 0x80)) ? -1 : 0;
    for (char ch : c)
      v = static_cast<long long>((static_cast<unsigned long long>(v) << 8) |
                                 static_cast<unsigned char>(ch));
    return v;
  }
  static std::string head(int cls, bool constructed, unsigned number, std::size_t length) {
    std::string out;
    const char first = static_cast<char>((cls << 6) | (constructed ? 0x20 : 0));
    if (number < 31) {
      out += static_cast<char>(first | static_cast<char>(number));
    } else {
      out += static_cast<char>(first | 0x1F);
      std::string d;
      do {
        d.insert(d.begin(), static_cast<char>(number & 0x7F));
        number >>= 7;
      } while (number);
      for (std::size_t i = 0; i + 1 < d.size(); ++i)
        d[i] = static_cast<char>(d[i] | 0x80);
      out += d;
    }
    if (length < 0x80) {
      out += static_cast<char>(length);
    } else {
      std::string l;
      while (length) {
        l.insert(l.begin(), static_cast<char>(length & 0xFF));
        length >>= 8;
      }
      out += static_cast<char>(0x80 | l.size());
      out += l;
    }
    return out;
  }
  static std::string el(int cls, unsigned n, const std::string& content, bool constructed) {
    return head(cls, constructed, n, content.size()) + content;
  }
  static std::string ctx(unsigned n, const std::string& c) { return el(2, n, c, true); }
  static std::string prim(unsigned n, const std::string& c) { return el(2, n, c, false); }
  static std::string integer(unsigned n, long long v) {
    std::string b;
    for (int i = 7; i >= 0; --i)
      b += static_cast<char>((static_cast<unsigned long long>(v) >> (i * 8)) & 0xFF);
    std::size_t skip = 0;
    while (skip < 7 &&
           ((b[skip] == 0 && !(b[skip + 1] & 0x80)) || (b[skip] == '\xFF' && (b[skip + 1] & 0x80))))
      ++skip;
    return prim(n, b.substr(skip));
  }
  static std::string boolean(unsigned n, bool v) {
    return prim(n, std::string(1, v ? '\xFF' : '\0'));
  }
  static std::string oid(const std::string& dotted) {
    std::vector<unsigned> arcs;
    std::size_t at = 0;
    while (at < dotted.size()) {
      std::size_t dot = dotted.find('.', at);
      if (dot == std::string::npos) dot = dotted.size();
      arcs.push_back(static_cast<unsigned>(std::stoul(dotted.substr(at, dot - at))));
      at = dot + 1;
    }
    std::string b;
    auto arc = [&](unsigned v) {
      std::string p;
      do {
        p.insert(p.begin(), static_cast<char>(v & 0x7F));
        v >>= 7;
      } while (v);
      for (std::size_t i = 0; i + 1 < p.size(); ++i)
        p[i] = static_cast<char>(p[i] | 0x80);
      b += p;
    };
    arc(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
      arc(arcs[i]);
    return el(0, 6, b, false);
  }

  void collect(const Tlv& t) {
    if (t.cls == 2 && t.number == 45 && !t.constructed) m_terms.push_back(t.content);
    if (t.cls == 0 && t.number == 16) {  // an attribute element
      int type = 0, value = 0;
      for (const Tlv& k : kids(t.content)) {
        if (k.cls == 2 && k.number == 120) type = static_cast<int>(number(k.content));
        if (k.cls == 2 && k.number == 121) value = static_cast<int>(number(k.content));
      }
      m_attributes.emplace_back(type, value);
      return;
    }
    if (t.constructed)
      for (const Tlv& k : kids(t.content))
        collect(k);
  }

  std::string recordsFrom(long long start, long long count) {
    std::lock_guard lock(m_mutex);
    std::string list;
    for (long long i = start; i < start + count && i <= static_cast<long long>(m_records.size());
         ++i) {
      const Record& r = m_records[static_cast<std::size_t>(i - 1)];
      std::string external = oid(r.syntaxOid);
      if (r.syntaxOid == "1.2.840.10003.5.101")
        external += ctx(0, el(0, 27, r.bytes, false));
      else
        external += prim(1, r.bytes);
      std::string npr = prim(0, "Default") + ctx(1, ctx(1, el(0, 8, external, true)));
      list += el(0, 16, npr, true);
    }
    return ctx(28, list);
  }

  std::string answer(const Tlv& pdu, bool& close) {
    switch (pdu.number) {
      case 20: {  // Init
        for (const Tlv& k : kids(pdu.content))
          if (k.cls == 2 && k.number == 7) {
            std::lock_guard lock(m_mutex);
            m_login.clear();
            for (const Tlv& part : kids(k.content)) {
              if (part.number == 16)
                for (const Tlv& p : kids(part.content))
                  m_login.push_back(p.content);
              else
                m_login.push_back(part.content);
            }
          }
        const bool ok = m_behaviour != Behaviour::kRefuseInit;
        return ctx(21, prim(3, std::string("\x05\xE0", 2)) +
                           prim(4, std::string("\x00\xE0\x00", 3)) + integer(5, 1 << 20) +
                           integer(6, 1 << 20) + boolean(12, ok));
      }
      case 22: {  // Search
        if (m_behaviour == Behaviour::kDropAfterInit) {
          close = true;
          return {};
        }
        if (m_behaviour == Behaviour::kStallAfterInit) {
          while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          close = true;
          return {};
        }
        long long hits = 0;
        {
          std::lock_guard lock(m_mutex);
          m_terms.clear();
          m_attributes.clear();
          for (const Tlv& k : kids(pdu.content))
            if (k.cls == 2 && k.number == 21) collect(k);
          const bool nothing = !m_terms.empty() && m_terms.front() == "nothing";
          hits = nothing ? 0 : static_cast<long long>(m_records.size());
        }
        if (m_behaviour == Behaviour::kHugeCount) hits = 1LL << 31;
        return ctx(23, integer(23, hits) + integer(24, 0) + integer(25, 1) + boolean(22, true));
      }
      case 24: {  // Present
        ++m_presents;
        long long start = 1, count = 0;
        for (const Tlv& k : kids(pdu.content)) {
          if (k.cls == 2 && k.number == 30) start = number(k.content);
          if (k.cls == 2 && k.number == 29) count = number(k.content);
        }
        const std::string records = recordsFrom(start, count);
        const long long returned =
            static_cast<long long>(kids(kids(records).front().content).size());
        return ctx(
            25, integer(24, returned) + integer(25, start + returned) + integer(27, 0) + records);
      }
      default:
        close = true;
        return {};
    }
  }

  void session(int fd) {
    std::string in;
    char buffer[65536];
    while (!m_stop) {
      Tlv pdu;
      const long long n = tlv(in, 0, &pdu);
      if (n < 0) break;
      if (n == 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        in.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      in.erase(0, static_cast<std::size_t>(n));
      if (pdu.number == 24 &&
          (m_behaviour == Behaviour::kOversizedRecord || m_behaviour == Behaviour::kHugeAnswer ||
           m_behaviour == Behaviour::kEndlessAnswer)) {
        // A large answer made as it is sent, until the client stops taking it: 12 MB or
        // 300 MB long by its header, or of indefinite length, a stream of small elements.
        const bool endless = m_behaviour == Behaviour::kEndlessAnswer;
        const std::size_t size =
            m_behaviour == Behaviour::kOversizedRecord ? std::size_t{12} << 20 : kHugeAnswerBytes;
        const std::string start = endless ? std::string("\xB9\x80", 2) : head(2, true, 25, size);
        (void)::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        ++m_presents;
        std::string chunk;
        while (chunk.size() < 65536)
          chunk += endless ? prim(30, "filler") : std::string(8, 'x');
        for (std::size_t sent = 0; sent < size && !m_stop; sent += chunk.size())
          if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
        continue;
      }
      bool close = false;
      std::string out = answer(pdu, close);
      if (close) break;
      if (pdu.number == 20 && m_behaviour == Behaviour::kInitManyTimes) {
        const std::string one = out;
        for (int i = 1; i < 20000; ++i)
          out += one;
      }
      std::size_t sent = 0;
      while (sent < out.size()) {
        const ssize_t k = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (k <= 0) break;
        sent += static_cast<std::size_t>(k);
      }
      if (sent < out.size()) break;
    }
    ::close(fd);
  }

  void serve() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_connections;
      session(fd);
    }
  }

  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<Behaviour> m_behaviour{Behaviour::kNormal};
  std::atomic<int> m_presents{0};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_mutex;
  std::vector<Record> m_records;
  std::vector<std::string> m_terms;
  std::vector<std::pair<int, int>> m_attributes;
  std::vector<std::string> m_login;
  std::thread m_thread;
};

}  // namespace engine_test
