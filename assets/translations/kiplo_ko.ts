<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Korean string table: the English text is the key. -->
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>Localizable</name>
    <message>
        <source>Saving...</source>
        <translation>저장 중...</translation>
    </message>
    <message>
        <source>Saved successfully</source>
        <translation>저장되었습니다</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>저장 실패</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>완료</translation>
    </message>
</context>
</TS>
