#pragma once

// The programming errors of the sharing code: an operation a flow or a state
// does not support, and an argument the analytics observer cannot name.
// Thrown only on paths the state machine never takes.

#include <stdexcept>
#include <string>

// An internal inconsistency ("Not implemented", an unknown action).
class KxInternalInconsistencyException : public std::logic_error {
public:
    explicit KxInternalInconsistencyException(const std::string& reason) : std::logic_error(reason) {}
};

// A flow asked for an operation it does not offer; what() is the
// exception's name, "KxSharingFlowUnsupportedOperationException".
class KxSharingFlowUnsupportedOperationException : public std::logic_error {
public:
    static constexpr const char* kName = "KxSharingFlowUnsupportedOperationException";
    KxSharingFlowUnsupportedOperationException() : std::logic_error(kName) {}
};

// An argument outside the known values ("Unknown shareType=%lu").
class KxInvalidArgumentException : public std::invalid_argument {
public:
    explicit KxInvalidArgumentException(const std::string& reason) : std::invalid_argument(reason) {}
};
