// Compiler messages: for each kind one table that gives every message its id (the order of its row)
// and its text.
//
// In a text `%` stands for the message's parameter (a name, a value, a piece of the script). The odd
// spacing and capitals are part of what script authors have always seen, so they stay as they are.
// A new message is one row at the end of its table.
#pragma once

#include <cstdint>

namespace qova {

// X(id, text)
#define QOVA_COMPILER_ERRORS(X) \
  X(errUnknownIdentifier, "Unknown identifier '%'")      \
  X(errIdentifierExpected, "Identifier expected")        \
  X(errCommentError, "Comment error")                    \
  X(errStringError, "String error")                      \
  X(errCharError, "Char error")                          \
  X(errSyntaxError, "Syntax error")                      \
  X(errUnexpectedEndOfFile, "Unexpected end of file")    \
  X(errSemicolonExpected, "Semicolon (';') expected")    \
  X(errBeginExpected, "'BEGIN' expected")                \
  X(errPeriodExpected, "period ('.') expected")          \
  X(errDuplicateIdentifier, "Duplicate identifier '%'")  \
  X(errColonExpected, "colon (':') expected")            \
  X(errUnknownType, "Unknown type '%'")                  \
  X(errCloseRoundExpected, "Close round expected")       \
  X(errTypeMismatch, "Type mismatch")                    \
  X(errInternalError, "Internal error (%)")              \
  X(errAssignmentExpected, "Assignment expected")        \
  X(errThenExpected, "'THEN' expected")                  \
  X(errDoExpected, "'DO' expected")                      \
  X(errNoResult, "No result")                            \
  X(errOpenRoundExpected, "open round ('(')expected")    \
  X(errCommaExpected, "comma (',') expected")            \
  X(errToExpected, "'TO' expected")                      \
  X(errIsExpected, "is ('=') expected")                  \
  X(errOfExpected, "'OF' expected")                      \
  X(errCloseBlockExpected, "Close block(']') expected")  \
  X(errVariableExpected, "Variable Expected")            \
  X(errStringExpected, "String Expected")                \
  X(errEndExpected, "'END' expected")                    \
  X(errLabelNotSet, "Label '%' not set")                 \
  X(errNotInLoop, "Not in a loop")                       \
  X(errInvalidJump, "Invalid jump")                      \
  X(errOpenBlockExpected, "Open Block ('[') expected")   \
  X(errWriteOnlyProperty, "Write-only property")         \
  X(errReadOnlyProperty, "Read-only property")           \
  X(errClassTypeExpected, "Class type expected")         \
  X(errCustom, "%")                                      \
  X(errDivideByZero, "Divide by Zero")                   \
  X(errMathError, "Math Error")                          \
  X(errUnsatisfiedForward, "Unsatisfied Forward %")

#define QOVA_COMPILER_WARNINGS(X) \
  X(warnAlwaysEvaluatesTo, "Calculation always evaluates to %")  \
  X(warnNotNeeded, "% is not needed")

#define QOVA_COMPILER_HINTS(X) \
  X(hintVariableNeverUsed, "Variable '%' never used")

#define QOVA_MESSAGE_ENUMERATOR(id, text) id,
enum CompilerError : uint8_t { QOVA_COMPILER_ERRORS(QOVA_MESSAGE_ENUMERATOR) };
enum CompilerWarning : uint8_t { QOVA_COMPILER_WARNINGS(QOVA_MESSAGE_ENUMERATOR) };
enum CompilerHint : uint8_t { QOVA_COMPILER_HINTS(QOVA_MESSAGE_ENUMERATOR) };
#undef QOVA_MESSAGE_ENUMERATOR

}  // namespace qova
