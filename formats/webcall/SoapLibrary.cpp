// The SOAP library (and OpenSSL under it) is loaded at the first SOAP call rather than at
// start: a program that never calls a web service starts without them, and they bring a
// third of the relocations of a start. The build links no program against the library;
// every library function the program calls is defined here as a jump through a slot that
// the first call fills for all of them. The calls keep their own arguments: the jump
// reaches the library's function with the registers and stack of the caller's call.
//
// The library in turn calls the generated hooks and the namespace table of the program
// (SoapRuntime, env): the build exports those from every program that links this part.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "pf/Module.h"

// Every library function that a program of this build calls. A call of one missing here
// fails to link.
#define REFLOOM_SOAP_CALLS(X)     \
  X(soap_GET)                     \
  X(soap_QName2s)                 \
  X(soap_attachment)              \
  X(soap_attachment_forward)      \
  X(soap_attachment_reference)    \
  X(soap_attr_value)              \
  X(soap_base642s)                \
  X(soap_begin)                   \
  X(soap_begin_count)             \
  X(soap_begin_recv)              \
  X(soap_begin_shaky)             \
  X(soap_body_begin_in)           \
  X(soap_body_begin_out)          \
  X(soap_body_end_in)             \
  X(soap_body_end_out)            \
  X(soap_closesock)               \
  X(soap_connect)                 \
  X(soap_connect_command)         \
  X(soap_delete)                  \
  X(soap_element_begin_in)        \
  X(soap_element_begin_out)       \
  X(soap_element_empty)           \
  X(soap_element_end_in)          \
  X(soap_element_end_out)         \
  X(soap_element_id)              \
  X(soap_element_null)            \
  X(soap_embedded)                \
  X(soap_embedded_id)             \
  X(soap_end)                     \
  X(soap_end_count)               \
  X(soap_end_recv)                \
  X(soap_end_send)                \
  X(soap_end_shaky)               \
  X(soap_envelope_begin_in)       \
  X(soap_envelope_begin_out)      \
  X(soap_envelope_end_in)         \
  X(soap_envelope_end_out)        \
  X(soap_free)                    \
  X(soap_getbase64)               \
  X(soap_http_get_body)           \
  X(soap_id_enter)                \
  X(soap_id_forward)              \
  X(soap_id_lookup)               \
  X(soap_ignore)                  \
  X(soap_inbyte)                  \
  X(soap_inint)                   \
  X(soap_inliteral)               \
  X(soap_instring)                \
  X(soap_inunsignedByte)          \
  X(soap_inunsignedInt)           \
  X(soap_link)                    \
  X(soap_lookup_type)             \
  X(soap_malloc)                  \
  X(soap_match_tag)               \
  X(soap_new_REQUIRE_lib_v208124) \
  X(soap_outbyte)                 \
  X(soap_outint)                  \
  X(soap_outliteral)              \
  X(soap_outstring)               \
  X(soap_outunsignedByte)         \
  X(soap_outunsignedInt)          \
  X(soap_peek_element)            \
  X(soap_putbase64)               \
  X(soap_recv_fault)              \
  X(soap_recv_header)             \
  X(soap_reference)               \
  X(soap_revert)                  \
  X(soap_s2base64)                \
  X(soap_s2stdchar)               \
  X(soap_send_raw)                \
  X(soap_set_attr)                \
  X(soap_set_mime)                \
  X(soap_set_mime_attachment)     \
  X(soap_set_namespaces)          \
  X(soap_set_version)             \
  X(soap_ssl_client_context)      \
  X(soap_ssl_init)                \
  X(soap_strdup)                  \
  X(soap_string_in)               \
  X(soap_string_out)              \
  X(soap_unmark)                  \
  X(soap_update_pointers)         \
  X(soap_wstring_in)              \
  X(soap_wstring_out)             \
  X(soap_xop_forward)

#if !defined(__x86_64__)
#error "the SOAP library's jumps are written for x86-64"
#endif

#define REFLOOM_SOAP_SLOT(name) \
  extern "C" __attribute__((visibility("hidden"))) void* refloom_soap_slot_##name;
REFLOOM_SOAP_CALLS(REFLOOM_SOAP_SLOT)
#undef REFLOOM_SOAP_SLOT

namespace {

struct SoapCall {
  const char* name;
  void** slot;
};

#define REFLOOM_SOAP_ENTRY(name) {#name, &refloom_soap_slot_##name},
const SoapCall kSoapCalls[] = {REFLOOM_SOAP_CALLS(REFLOOM_SOAP_ENTRY)};
#undef REFLOOM_SOAP_ENTRY

void bindSoapCalls() {
  for (const SoapCall& call : kSoapCalls) {
    std::string why;
    void* target =
        pf::moduleEntry(REFLOOM_SOAP_LIBRARY, REFLOOM_SOAP_LIBRARY_NAME, call.name, &why);
    if (!target) {
      // No caller can be told: the call has no way to fail but its own.
      std::fprintf(stderr, "refloom: cannot load the SOAP library: %s\n", why.c_str());
      std::abort();
    }
    __atomic_store_n(call.slot, target, __ATOMIC_RELEASE);
  }
}

}  // namespace

// The first call of any function: binds them all, answers the function the slot names.
extern "C" __attribute__((visibility("hidden"), used)) void* refloom_soap_bind(void** slot) {
  static std::once_flag bound;
  std::call_once(bound, bindSoapCalls);
  return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

#define REFLOOM_SOAP_SLOT_DEF(name) void* refloom_soap_slot_##name = nullptr;
REFLOOM_SOAP_CALLS(REFLOOM_SOAP_SLOT_DEF)
#undef REFLOOM_SOAP_SLOT_DEF

// Each function: jump through its slot once filled, else bind with the argument registers
// (integer, vector, and %al of a variadic call) kept, then jump.
#define REFLOOM_SOAP_JUMP(name)        \
  ".globl " #name                      \
  "\n"                                 \
  ".type " #name ", @function\n" #name \
  ":\n"                                \
  "  movq refloom_soap_slot_" #name    \
  "(%rip), %r11\n"                     \
  "  testq %r11, %r11\n"               \
  "  jz 1f\n"                          \
  "  jmp *%r11\n"                      \
  "1:\n"                               \
  "  leaq refloom_soap_slot_" #name    \
  "(%rip), %r11\n"                     \
  "  jmp refloom_soap_first_call\n"    \
  ".size " #name ", .-" #name "\n"

asm(".text\n"
    ".type refloom_soap_first_call, @function\n"
    "refloom_soap_first_call:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  pushq %rdi\n"
    "  pushq %rsi\n"
    "  pushq %rdx\n"
    "  pushq %rcx\n"
    "  pushq %r8\n"
    "  pushq %r9\n"
    "  pushq %rax\n"
    "  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n"
    "  movdqu %xmm1, 16(%rsp)\n"
    "  movdqu %xmm2, 32(%rsp)\n"
    "  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n"
    "  movdqu %xmm5, 80(%rsp)\n"
    "  movdqu %xmm6, 96(%rsp)\n"
    "  movdqu %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call refloom_soap_bind\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n"
    "  movdqu 16(%rsp), %xmm1\n"
    "  movdqu 32(%rsp), %xmm2\n"
    "  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n"
    "  movdqu 80(%rsp), %xmm5\n"
    "  movdqu 96(%rsp), %xmm6\n"
    "  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n"
    "  popq %rax\n"
    "  popq %r9\n"
    "  popq %r8\n"
    "  popq %rcx\n"
    "  popq %rdx\n"
    "  popq %rsi\n"
    "  popq %rdi\n"
    "  popq %rbp\n"
    "  jmp *%r11\n"
    ".size refloom_soap_first_call, .-refloom_soap_first_call\n" REFLOOM_SOAP_CALLS(
        REFLOOM_SOAP_JUMP));
#undef REFLOOM_SOAP_JUMP
