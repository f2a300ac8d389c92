<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- English string table: only keys whose English text differs from the key. -->
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Localizable</name>
    <message>
        <source>이미지 해상도를 높이고 품질을 향상시킵니다</source>
        <translation>Raise the image's resolution and improve its quality</translation>
    </message>
</context>
</TS>
