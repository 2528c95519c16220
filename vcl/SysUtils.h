// Run-time helpers whose exact behaviour the program relies on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vcl {

// Base of every exception the program raises and shows; Message is what the user sees.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Rounds to the nearest integer, halves to even (banker's rounding).
int64_t Round(double x);

}  // namespace vcl
