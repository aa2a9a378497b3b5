# The chat database: its migrations with their scripts, the SQL functions
# registered on its connections, and the member relations vector they keep.
target_sources(quillnet_chat PRIVATE
  src/Quillnet/Chat/Mobile.cpp
  src/Quillnet/Chat/Store/SQLite/Migrations.cpp
  src/Quillnet/Chat/Store/SQLite/Migrations/M20251117_member_relations_vector.cpp
  src/Quillnet/Chat/Types/MemberRelations.cpp
)
wispline_test(chat_schema_tests SOURCES tests/chat_schema_test.cpp LIBS quillnet_chat store_test_support)
wispline_test(chat_migrations_1_tests SOURCES tests/chat_migrations_1_test.cpp LIBS quillnet_chat store_test_support)
wispline_test(chat_migrations_2_tests SOURCES tests/chat_migrations_2_test.cpp LIBS quillnet_chat store_test_support)
wispline_test(chat_migrations_3_tests SOURCES tests/chat_migrations_3_test.cpp LIBS quillnet_chat store_test_support)
wispline_test(member_relations_tests SOURCES tests/member_relations_test.cpp LIBS quillnet_chat store_test_support)
