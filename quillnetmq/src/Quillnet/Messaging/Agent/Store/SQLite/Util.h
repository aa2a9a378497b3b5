// Application SQL functions: their definitions, their registration on a
// connection, and adapters that turn application code into SQLite's C
// callbacks.
//
// Callbacks are fixed entry points of the program: each adapter is a
// function template instantiated for one application function, so
// registration only passes addresses. An exception in application code
// becomes the SQL error of the calling statement, with the exception's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/expected.h"
#include "kit/sql.h"

namespace Quillnet::Messaging::Agent::Store::SQLite::Util {

using ScalarCallback = void (*)(sqlite3_context*, int, sqlite3_value**);
using StepCallback = void (*)(sqlite3_context*, int, sqlite3_value**);
using FinalCallback = void (*)(sqlite3_context*);

// A scalar function; `deterministic` lets SQLite treat it as such.
struct SQLiteFuncPtr {
  bool deterministic = false;
  ScalarCallback scalar = nullptr;
};
// An aggregate function.
struct SQLiteAggrPtrs {
  StepCallback step = nullptr;
  FinalCallback final = nullptr;
};
using SQLiteCallbacks = std::variant<SQLiteFuncPtr, SQLiteAggrPtrs>;

// One SQL function registered on every connection of a store.
struct SQLiteFuncDef {
  std::string name;        // the SQL name (UTF-8)
  std::int32_t argCount;   // the exact number of arguments
  SQLiteCallbacks callbacks;
};

// Registration; a failure gives SQLite's result code.
kit::Expected<void, int> createStaticFunction(kit::sql::Database& db, std::string_view name, std::int32_t argCount,
                                              bool deterministic, ScalarCallback scalar);
kit::Expected<void, int> createStaticAggregate(kit::sql::Database& db, std::string_view name, std::int32_t argCount,
                                               StepCallback step, FinalCallback final);

using Args = std::span<sqlite3_value* const>;

namespace detail {

// Runs `body`; an exception becomes the statement's error message.
template <class F>
void errorTrap(sqlite3_context* ctx, F&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    const std::string_view text = e.what();
    sqlite3_result_error(ctx, text.data(), static_cast<int>(text.size()));
  } catch (...) {
    sqlite3_result_error(ctx, "unknown exception", -1);
  }
}

// The per-group slot in SQLite's aggregate context: a pointer to the
// accumulator cell, null before the first step.
template <class Acc>
Acc** accumulatorSlot(sqlite3_context* ctx) noexcept {
  static_assert(sizeof(Acc*) == 8);
  return static_cast<Acc**>(sqlite3_aggregate_context(ctx, 8));
}

template <auto Fn>
void scalarEntry(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  errorTrap(ctx, [&] { Fn(ctx, Args(argv, static_cast<std::size_t>(argc))); });
}

template <class Acc, Acc (*Initial)(), Acc (*Step)(sqlite3_context*, Args, Acc)>
void stepEntry(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  errorTrap(ctx, [&] {
    Acc** slot = accumulatorSlot<Acc>(ctx);
    if (slot == nullptr) throw std::bad_alloc();  // SQLite could not allocate the group's state
    if (*slot == nullptr) *slot = new Acc(Initial());
    **slot = Step(ctx, Args(argv, static_cast<std::size_t>(argc)), std::move(**slot));
  });
}

template <class Acc, Acc (*Initial)(), void (*Final)(sqlite3_context*, Acc)>
void finalEntry(sqlite3_context* ctx) {
  Acc** slot = accumulatorSlot<Acc>(ctx);
  if (slot == nullptr || *slot == nullptr) {
    errorTrap(ctx, [&] { Final(ctx, Initial()); });  // the group had no rows
    return;
  }
  Acc* cell = *slot;
  *slot = nullptr;
  errorTrap(ctx, [&] { Final(ctx, std::move(*cell)); });
  delete cell;  // released whatever the final function did
}

}  // namespace detail

// The scalar callback of `Fn`, a function void(sqlite3_context*, Args) that
// sets the result through the context.
template <auto Fn>
constexpr ScalarCallback mkSQLiteFunc() noexcept {
  return &detail::scalarEntry<Fn>;
}

// The step callback of an aggregate: the first step of a group starts from
// Initial(); each step replaces the accumulator by Step(context, args, acc).
template <class Acc, Acc (*Initial)(), Acc (*Step)(sqlite3_context*, Args, Acc)>
constexpr StepCallback mkSQLiteAggStep() noexcept {
  return &detail::stepEntry<Acc, Initial, Step>;
}

// The final callback of an aggregate: Final(context, acc) sets the result;
// a group without rows gets Initial(). The accumulator is released here.
template <class Acc, Acc (*Initial)(), void (*Final)(sqlite3_context*, Acc)>
constexpr FinalCallback mkSQLiteAggFinal() noexcept {
  return &detail::finalEntry<Acc, Initial, Final>;
}

}  // namespace Quillnet::Messaging::Agent::Store::SQLite::Util
