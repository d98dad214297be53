// The place in the program a call was made from, for the failure report.
// std::source_location is not usable with every compiler the program is
// built with (clang 14 with the GNU library of Debian 12 lacks the builtin it
// needs); the builtins used here are in both g++ and clang.
#ifndef KORVALIN_BASE_SOURCE_LOCATION_H_
#define KORVALIN_BASE_SOURCE_LOCATION_H_

namespace korvalin {

class SourceLocation {
 public:
  // The caller's place when used as a defaulted argument.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

}  // namespace korvalin

#endif  // KORVALIN_BASE_SOURCE_LOCATION_H_
