/*
 * Terse output is the pretty formatter's, built from the same context.
 */
#include "formatters.hpp"

namespace check_harness {

std::unique_ptr<Formatter> make_terse_formatter(const FormatterContext& context) {
  return make_pretty_formatter(context);
}

}  // namespace check_harness
