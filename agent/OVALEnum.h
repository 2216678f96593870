#pragma once
// The evaluation engine's operations on an entity's value, in the numbering of its
// language; the file finder understands equality and pattern match.
namespace OVAL {
namespace OVALEnum {

enum OperationType : int { OPERATION_EQUALS = 0, OPERATION_PATTERN_MATCH = 11 };

}  // namespace OVALEnum
}  // namespace OVAL
