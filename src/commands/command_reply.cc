/*
 * Turns an AppError into a failed reply carrying its display text.
 */
#include "commands/command_reply.h"

void error_to_reply(AppError error, CommandReply& reply) { reply.fail(error.display()); }
