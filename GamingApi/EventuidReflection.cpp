/*
 * Reaches the file descriptor through the generated EventData message.
 */
#include "GamingApi/EventuidReflection.h"

#include "eventuid.pb.h"

const google::protobuf::FileDescriptor* EventuidReflection::Descriptor() {
  return EventData::descriptor()->file();
}
