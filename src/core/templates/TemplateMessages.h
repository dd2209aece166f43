/*
 * Holds the fixed texts the template engine reports, as compile-time views meant for fillMessage.
 * Some are words or phrases that are put into others, such as the kind word in notValid and the
 * count phrase in blocksLeftOpen.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantalo::template_messages {

// The engine's error texts, word for word. "%@" and "%d" are filled in order by
// fillMessage.
inline constexpr std::string_view blockStartedAndEnded =
    "Marker \"%@\" reported that a block simultaneously began and ended";
inline constexpr std::string_view nonExistentBlockEnded = "Marker \"%@\" reported that a non-existent block ended";
// Example: fillMessage(blockEndedOutOfOrder, {"end", "if"}) names the closing marker first and the
// block's opener second.
inline constexpr std::string_view blockEndedOutOfOrder =
    "Marker \"%@\" reported that a block ended, but current block was started by \"%@\" marker";
// The second placeholder takes wordMarker or wordVariable.
inline constexpr std::string_view notValid = "\"%@\" is not a valid %@";
inline constexpr std::string_view wordMarker = "marker";
inline constexpr std::string_view wordVariable = "variable";
inline constexpr std::string_view noEndMarkers =
    "Marker \"%@\" started a block but did not supply any suitable end-markers";
inline constexpr std::string_view invalidResumeRange =
    "Marker handler \"%@\" specified an invalid range to resume processing from";
// fillMessage takes only text, so the count is passed as a string. Example: {"2", blocksWere, "if,
// for"} gives "...but 2 blocks were left open (if, for)."
inline constexpr std::string_view blocksLeftOpen = "Finished processing template, but %d %@ left open (%@).";
inline constexpr std::string_view oneBlockWas = "block was";
inline constexpr std::string_view blocksWere = "blocks were";
inline constexpr std::string_view noMatcher = "No matcher has been configured for the template engine";
inline constexpr std::string_view fatalError = "Fatal Error";
// Example: fillMessage(fatalFormat, {fatalError, "x"}) gives "Fatal Error: x".
inline constexpr std::string_view fatalFormat = "%@: %@";
// Both sizes are passed already formatted as text.
inline constexpr std::string_view templateTooLong = "The template is %@ bytes long; at most %@ are read";
inline constexpr std::string_view outputTooLong = "The output grew beyond %@ bytes";
inline constexpr std::string_view tooManyPasses = "Loops ran more than %@ passes";
inline constexpr std::string_view tooManyTags = "More than %@ tags were processed";
inline constexpr std::string_view nestedTooDeep = "Blocks are nested more than %@ deep";
// Has no placeholder: it is used without arguments.
inline constexpr std::string_view tooMuchMatching =
    "Finding the tags took too much work; look for tags that are opened but not closed";
inline constexpr std::string_view filterFailed = "Filter \"%@\" failed: %@";
inline constexpr std::string_view markerFailed = "Marker \"%@\" failed: %@";
inline constexpr std::string_view tagFailed = "Tag %@ failed: %@";
inline constexpr std::string_view tooManyErrors = "More than %@ errors; the others are not reported";
// Where an error happened, for the log.
inline constexpr std::string_view lineAndColumn = "line %@, column %@";
// Starts with a space so it can be appended straight after another message.
inline constexpr std::string_view expectedSuffix = " (expected %@)";
// The application's log line for each template error.
inline constexpr std::string_view templateErrorLog = "Template error: %@";

// Replaces each "%@" or "%d" in turn by the next argument.
std::string fillMessage(std::string_view format, std::initializer_list<std::string_view> arguments);

}  // namespace vantalo::template_messages
