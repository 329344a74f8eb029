/*
 * Maps the chosen output format to the factory of its formatter, passing the context on.
 */
#include "report/formatters.hpp"

namespace check_harness {

std::unique_ptr<Formatter> make_formatter(const FormatterContext& context) {
  switch (context.options.format) {
    case OutputFormat::Pretty:
      return make_pretty_formatter(context);
    case OutputFormat::Terse:
      return make_terse_formatter(context);
    case OutputFormat::Json:
      return make_json_formatter(context);
    case OutputFormat::Junit:
      return make_junit_formatter(context);
  }
  // Reached only when the format matches no case above.
  return make_pretty_formatter(context);
}

}  // namespace check_harness
