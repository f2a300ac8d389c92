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
    <message>
        <source>KIPLO</source>
        <translation>KIPLO</translation>
    </message>
    <message>
        <source>35MM FILM CAMERA</source>
        <translation>35MM 필름 카메라</translation>
    </message>
    <message>
        <source>CONTINUE</source>
        <translation>계속</translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>OPEN SETTINGS</source>
        <translation>설정 열기</translation>
    </message>
    <message>
        <source>Kiplo cannot open your system&apos;s privacy settings. Allow access to the camera, microphone and photos there, then come back to Kiplo.</source>
        <translation>Kiplo에서 시스템의 개인정보 보호 설정을 열 수 없습니다. 설정에서 카메라, 마이크, 사진 접근을 허용한 뒤 Kiplo로 돌아와 주세요.</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>공유</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>다른 이름으로 저장…</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>항목 %1개</translation>
    </message>
    <message>
        <source>The folder could not be made.</source>
        <translation>폴더를 만들 수 없습니다.</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>There is no image to save.</source>
        <translation>저장할 이미지가 없습니다.</translation>
    </message>
    <message>
        <source>The image could not be encoded.</source>
        <translation>이미지를 인코딩하지 못했습니다.</translation>
    </message>
    <message>
        <source>The file could not be saved: %1</source>
        <translation>파일을 저장하지 못했습니다: %1</translation>
    </message>
    <message>
        <source>There is no image to copy.</source>
        <translation>복사할 이미지가 없습니다.</translation>
    </message>
    <message>
        <source>Print Studio</source>
        <translation>프린트 스튜디오</translation>
    </message>
    <message>
        <source>Select an image to generate random film effects</source>
        <translation>이미지를 선택하면 랜덤 필름 효과를 만들어 드립니다</translation>
    </message>
    <message>
        <source>Generating film effects...</source>
        <translation>필름 효과 생성 중...</translation>
    </message>
    <message>
        <source>Generating full resolution...</source>
        <translation>원본 해상도로 만드는 중...</translation>
    </message>
    <message>
        <source>This image could not be prepared for sharing.</source>
        <translation>이 이미지를 공유용으로 준비하지 못했습니다.</translation>
    </message>
    <message>
        <source>Grain</source>
        <translation>그레인</translation>
    </message>
    <message>
        <source>Beauty</source>
        <translation>뷰티</translation>
    </message>
    <message>
        <source>Film Burn</source>
        <translation>필름 번</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>원본</translation>
    </message>
    <message>
        <source>Bloom</source>
        <translation>블룸</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>비네팅</translation>
    </message>
    <message>
        <source>Exporting ...</source>
        <translation>내보내는 중 ...</translation>
    </message>
    <message>
        <source>Select Media</source>
        <translation>미디어 선택</translation>
    </message>
    <message>
        <source>%lld%%</source>
        <translation>%lld%%</translation>
    </message>
    <message>
        <source>Photo Format</source>
        <translation>사진 포맷</translation>
    </message>
    <message>
        <source>Video Record (Long Press)</source>
        <translation>동영상 촬영 (길게 누르기)</translation>
    </message>
    <message>
        <source>Aspect ratio</source>
        <translation>화면 비율</translation>
    </message>
    <message>
        <source>Selfie Flip</source>
        <translation>셀피 좌우 반전</translation>
    </message>
    <message>
        <source>Auto Save</source>
        <translation>자동 저장</translation>
    </message>
    <message>
        <source>Location Save</source>
        <translation>위치 저장</translation>
    </message>
    <message>
        <source>Auto Focus</source>
        <translation>자동 초점</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>격자</translation>
    </message>
    <message>
        <source>App Review</source>
        <translation>앱 리뷰</translation>
    </message>
    <message>
        <source>Instagram</source>
        <translation>인스타그램</translation>
    </message>
    <message>
        <source>Feedback Email</source>
        <translation>피드백 메일</translation>
    </message>
    <message>
        <source>Tracking Permission</source>
        <translation>추적 권한</translation>
    </message>
</context>
<context>
    <name>kiplo::VideoSelectorDefault</name>
    <message>
        <source>Movies (*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.3gp)</source>
        <translation>동영상 (*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.3gp)</translation>
    </message>
</context>
</TS>
