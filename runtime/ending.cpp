/*
 * Both endings throw a RunEnd; EndProgram leaves its error number 0.
 */
#include "runtime/ending.hpp"

void EndProgram(int status) { throw RunEnd{status}; }

void RuntimeErrorStop(int errorNumber, const Loc& where) { throw RunEnd{errorNumber, errorNumber, where.number}; }
