#include "client/errors.h"

#include "kit/json/write.h"
#include "kit/record/debug.h"

namespace quilloxide::client {
namespace {

using Shape = Printer::Shape;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string BadResponseError::text() const {
  return std::visit(Overloaded{
                        [](const ChatError& e) { return "Bad response:\n" + e.error->text() + "\n"; },
                        [](const InvalidJson& e) { return "Invalid JSON:\n" + e.message + "\n"; },
                        [](const Undocumented& e) {
                          return "Unexpected response:\n" +
                                 kit::json::to_string(e.reply, kit::json::Style::Pretty, kit::json::Order::Sorted) +
                                 "\n";
                        },
                    },
                    value_);
}

void BadResponseError::print_debug(Printer& p) const {
  std::visit(Overloaded{
                 [&](const ChatError& e) {
                   p.open("ChatError", Shape::Tuple);
                   p.entry();
                   kit::record::print(p, *e.error);
                   p.close();
                 },
                 [&](const InvalidJson& e) {
                   p.open("InvalidJson", Shape::Tuple);
                   p.entry();
                   kit::json::debug_string(p.out(), e.message);
                   p.close();
                 },
                 [&](const Undocumented& e) {
                   p.open("Undocumented", Shape::Tuple);
                   p.entry();
                   kit::json::write_debug(p, e.reply);
                   p.close();
                 },
             },
             value_);
}

kit::Error BadResponseError::to_error() const {
  return std::visit(Overloaded{
                        [&](const ChatError& e) { return kit::Error(e.error->text()).context(text()); },
                        [&](const InvalidJson& e) { return kit::Error(e.message).context(text()); },
                        [&](const Undocumented&) { return kit::Error(text()); },
                    },
                    value_);
}

std::string ClientError::text() const {
  return std::visit(Overloaded{
                        [](const FfiFailure& e) { return "FFI failure: " + e.error.text() + "\n"; },
                        [](const BadResponse& e) { return e.error.text(); },
                    },
                    value_);
}

void ClientError::print_debug(Printer& p) const {
  std::visit(Overloaded{
                 [&](const FfiFailure& e) {
                   p.open("FfiFailure", Shape::Tuple);
                   p.entry();
                   e.error.print_debug(p);
                   p.close();
                 },
                 [&](const BadResponse& e) {
                   p.open("BadResponse", Shape::Tuple);
                   p.entry();
                   e.error.print_debug(p);
                   p.close();
                 },
             },
             value_);
}

kit::Error ClientError::to_error() const {
  return std::visit(Overloaded{
                        [&](const FfiFailure& e) { return e.error.to_error().context(text()); },
                        // The bad response's text is this error's text: its chain stands for both.
                        [&](const BadResponse& e) { return e.error.to_error(); },
                    },
                    value_);
}

}  // namespace quilloxide::client
