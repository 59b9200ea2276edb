<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
    <context>
        <name>Captions</name>
        <message>
            <source>Nearest</source>
            <translation>Ohne Raster</translation>
        </message>
        <message>
            <source>FloydSteinberg</source>
            <translation>FloydSteinberg</translation>
        </message>
        <message>
            <source>Stucki</source>
            <translation>Stucki</translation>
        </message>
        <message>
            <source>Sierra</source>
            <translation>Sierra</translation>
        </message>
        <message>
            <source>JaJuNI</source>
            <translation>JaJuNI</translation>
        </message>
        <message>
            <source>SteveArche</source>
            <translation>SteveArche</translation>
        </message>
        <message>
            <source>Burkes</source>
            <translation>Burkes</translation>
        </message>
        <message>
            <source>Atkinson</source>
            <translation>Atkinson</translation>
        </message>
        <message>
            <source>Sierra (two rows)</source>
            <translation>Sierra (zwei Zeilen)</translation>
        </message>
        <message>
            <source>Sierra Lite</source>
            <translation>Sierra Lite</translation>
        </message>
        <message>
            <source>Bayer 4 x 4</source>
            <translation>Bayer 4 x 4</translation>
        </message>
        <message>
            <source>Bayer 8 x 8</source>
            <translation>Bayer 8 x 8</translation>
        </message>
        <message>
            <source>Optimised (DBS)</source>
            <translation>Optimiert (DBS)</translation>
        </message>
        <message>
            <source>Fit width</source>
            <translation>Breite füllen</translation>
        </message>
        <message>
            <source>Fit height</source>
            <translation>Höhe füllen</translation>
        </message>
        <message>
            <source>Custom Fit</source>
            <translation>Ausschnitt</translation>
        </message>
        <message>
            <source>Design's choice</source>
            <translation>Wahl des Entwurfs</translation>
        </message>
        <message>
            <source>Best for the device</source>
            <translation>Am besten fürs Gerät</translation>
        </message>
    </context>
    <context>
        <name>TAccess</name>
        <message>
            <source>%1: one of %2</source>
            <translation>%1: eine von %2 Möglichkeiten</translation>
        </message>
        <message>
            <source>Picture</source>
            <translation>Bild</translation>
        </message>
        <message>
            <source>The picture with its crop frame; drag the frame, or move it with the arrow keys (Shift: ten pixels)</source>
            <translation>Das Bild mit seinem Ausschnittsrahmen; den Rahmen ziehen oder mit den Pfeiltasten verschieben (Umschalt: zehn Pixel)</translation>
        </message>
        <message>
            <source>Wallpaper</source>
            <translation>Hintergrundbild</translation>
        </message>
        <message>
            <source>The wallpaper as it will be saved</source>
            <translation>Das Hintergrundbild, wie es gespeichert wird</translation>
        </message>
        <message>
            <source>Open a picture (Ctrl+O)</source>
            <translation>Ein Bild öffnen (Strg+O)</translation>
        </message>
        <message>
            <source>Convert pictures into one wallpack GIF; its menu edits a wallpack (Ctrl+Shift+W) or opens a project (Ctrl+Shift+P)</source>
            <translation>Bilder in ein Wallpack-GIF umwandeln; sein Menü bearbeitet ein Wallpack (Strg+Umschalt+W) oder öffnet ein Projekt (Strg+Umschalt+P)</translation>
        </message>
        <message>
            <source>Save the wallpaper (Ctrl+Shift+S; Ctrl+S saves again)</source>
            <translation>Das Hintergrundbild speichern (Strg+Umschalt+S; Strg+S speichert erneut)</translation>
        </message>
        <message>
            <source>Turn the picture a quarter clockwise (Ctrl+R)</source>
            <translation>Das Bild um eine Vierteldrehung im Uhrzeigersinn drehen (Strg+R)</translation>
        </message>
        <message>
            <source>Mirror the picture left to right (Ctrl+M)</source>
            <translation>Das Bild von links nach rechts spiegeln (Strg+M)</translation>
        </message>
        <message>
            <source>Keep the picture's proportions inside the wallpaper</source>
            <translation>Das Seitenverhältnis des Bildes im Hintergrundbild beibehalten</translation>
        </message>
        <message>
            <source>How the picture fills the wallpaper</source>
            <translation>Wie das Bild das Hintergrundbild füllt</translation>
        </message>
        <message>
            <source>How the greys are spread</source>
            <translation>Wie die Graustufen verteilt werden</translation>
        </message>
        <message>
            <source>How the picture is resampled</source>
            <translation>Wie das Bild neu abgetastet wird</translation>
        </message>
        <message>
            <source>The wallpaper's width in pixels</source>
            <translation>Die Breite des Hintergrundbilds in Pixeln</translation>
        </message>
        <message>
            <source>The wallpaper's height in pixels</source>
            <translation>Die Höhe des Hintergrundbilds in Pixeln</translation>
        </message>
        <message>
            <source>The grey around the picture</source>
            <translation>Das Grau um das Bild herum</translation>
        </message>
        <message>
            <source>Grey %1</source>
            <translation>Grau %1</translation>
        </message>
        <message>
            <source>Background grey; Space chooses it</source>
            <translation>Hintergrundgrau; die Leertaste wählt es</translation>
        </message>
        <message>
            <source>Logo</source>
            <translation>Logo</translation>
        </message>
        <message>
            <source>Opens the program's web page</source>
            <translation>Öffnet die Webseite des Programms</translation>
        </message>
        <message>
            <source>Warnings</source>
            <translation>Warnungen</translation>
        </message>
        <message>
            <source>What went wrong while reading the pictures</source>
            <translation>Was beim Lesen der Bilder schiefging</translation>
        </message>
        <message>
            <source>Brightness</source>
            <translation>Helligkeit</translation>
        </message>
        <message>
            <source>Lighter or darker; Page Up and Page Down in steps of ten</source>
            <translation>Heller oder dunkler; Bild auf und Bild ab in Zehnerschritten</translation>
        </message>
        <message>
            <source>Contrast</source>
            <translation>Kontrast</translation>
        </message>
        <message>
            <source>More or less contrast; Page Up and Page Down in steps</source>
            <translation>Mehr oder weniger Kontrast; Bild auf und Bild ab in Schritten</translation>
        </message>
        <message>
            <source>Gamma</source>
            <translation>Gamma</translation>
        </message>
        <message>
            <source>The middle greys lighter or darker; Page Up and Page Down in steps</source>
            <translation>Die mittleren Grautöne heller oder dunkler; Bild auf und Bild ab in Schritten</translation>
        </message>
        <message>
            <source>Stretch the picture's tones to the full range</source>
            <translation>Die Töne des Bildes auf den vollen Umfang strecken</translation>
        </message>
        <message>
            <source>Brightness, contrast and gamma back to neutral</source>
            <translation>Helligkeit, Kontrast und Gamma zurück auf neutral</translation>
        </message>
        <message>
            <source>How colours become greys</source>
            <translation>Wie aus Farben Grautöne werden</translation>
        </message>
        <message>
            <source>Transparent areas on the background grey</source>
            <translation>Durchsichtige Flächen auf dem Hintergrundgrau</translation>
        </message>
        <message>
            <source>More methods</source>
            <translation>Weitere Verfahren</translation>
        </message>
        <message>
            <source>Further dithering methods beside the design's</source>
            <translation>Weitere Rasterverfahren neben denen des Entwurfs</translation>
        </message>
        <message>
            <source>Strength</source>
            <translation>Stärke</translation>
        </message>
        <message>
            <source>How much of the error is spread; Page Up and Page Down</source>
            <translation>Wie viel des Fehlers verteilt wird; Bild auf und Bild ab</translation>
        </message>
        <message>
            <source>Spread the error in linear light</source>
            <translation>Den Fehler in linearem Licht verteilen</translation>
        </message>
        <message>
            <source>Resample the picture in linear light</source>
            <translation>Das Bild in linearem Licht neu abtasten</translation>
        </message>
        <message>
            <source>Align the resampling by pixel areas</source>
            <translation>Das Abtasten an Pixelflächen ausrichten</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>Zoom</translation>
        </message>
        <message>
            <source>How large the device view shows the wallpaper</source>
            <translation>Wie groß die Geräteansicht das Hintergrundbild zeigt</translation>
        </message>
        <message>
            <source>A thin line around every wallpaper pixel, from 3x on</source>
            <translation>Eine dünne Linie um jedes Pixel des Hintergrundbilds, ab 3x</translation>
        </message>
        <message>
            <source>The wallpaper as the eye sees it at the device's viewing</source>
            <translation>Das Hintergrundbild, wie das Auge es beim Betrachten des Geräts sieht</translation>
        </message>
        <message>
            <source>Open one of the last pictures</source>
            <translation>Eines der zuletzt geöffneten Bilder öffnen</translation>
        </message>
        <message>
            <source>Device view</source>
            <translation>Geräteansicht</translation>
        </message>
        <message>
            <source>The wallpaper as the device shows it</source>
            <translation>Das Hintergrundbild, wie das Gerät es zeigt</translation>
        </message>
        <message>
            <source>Choose the device the wallpaper is made for</source>
            <translation>Das Gerät wählen, für das das Hintergrundbild gemacht wird</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>Gerät</translation>
        </message>
        <message>
            <source>The device the wallpaper is made for</source>
            <translation>Das Gerät, für das das Hintergrundbild gemacht wird</translation>
        </message>
        <message>
            <source>Presets</source>
            <translation>Voreinstellungen</translation>
        </message>
        <message>
            <source>Settings to apply at once</source>
            <translation>Einstellungen, die auf einmal angewandt werden</translation>
        </message>
        <message>
            <source>Keep the settings as a preset of your own</source>
            <translation>Die Einstellungen als eigene Voreinstellung behalten</translation>
        </message>
        <message>
            <source>Remove the chosen preset of your own</source>
            <translation>Die gewählte eigene Voreinstellung entfernen</translation>
        </message>
        <message>
            <source>Fit width and fit height fill the wallpaper's side exactly</source>
            <translation>„Breite füllen“ und „Höhe füllen“ füllen die Seite des Hintergrundbilds genau</translation>
        </message>
        <message>
            <source>Status</source>
            <translation>Status</translation>
        </message>
        <message>
            <source>The picture, the crop frame, the zoom and the wallpaper's score</source>
            <translation>Das Bild, der Ausschnittsrahmen, der Zoom und die Bewertung des Hintergrundbilds</translation>
        </message>
        <message>
            <source>Every filter with every dithering method; choose one to use it</source>
            <translation>Jeder Filter mit jedem Rasterverfahren; eines wählen, um es zu verwenden</translation>
        </message>
        <message>
            <source>Every setting back to its default</source>
            <translation>Alle Einstellungen zurück auf ihre Vorgabe</translation>
        </message>
        <message>
            <source>Frame before</source>
            <translation>Vorheriges Einzelbild</translation>
        </message>
        <message>
            <source>Show the picture's frame before (Ctrl+Page Up)</source>
            <translation>Das vorherige Einzelbild des Bildes zeigen (Strg+Bild auf)</translation>
        </message>
        <message>
            <source>Frame</source>
            <translation>Einzelbild</translation>
        </message>
        <message>
            <source>Which frame of the picture is shown</source>
            <translation>Welches Einzelbild des Bildes gezeigt wird</translation>
        </message>
        <message>
            <source>Frame after</source>
            <translation>Nächstes Einzelbild</translation>
        </message>
        <message>
            <source>Show the picture's frame after (Ctrl+Page Down)</source>
            <translation>Das nächste Einzelbild des Bildes zeigen (Strg+Bild ab)</translation>
        </message>
        <message>
            <source>The wallpaper as the device shows it, scrolled where it is larger</source>
            <translation>Das Hintergrundbild, wie das Gerät es zeigt, verschiebbar, wo es größer ist</translation>
        </message>
        <message>
            <source>Picture view</source>
            <translation>Bildansicht</translation>
        </message>
        <message>
            <source>The picture at any zoom with its crop frame: drag the frame, click to place it, the wheel zooms the frame (Ctrl: the view)</source>
            <translation>Das Bild in jeder Vergrößerung mit seinem Ausschnittsrahmen: den Rahmen ziehen, klicken, um ihn dorthin zu setzen; das Mausrad zoomt den Rahmen (Strg: die Ansicht)</translation>
        </message>
        <message>
            <source>Fit</source>
            <translation>Ganz</translation>
        </message>
        <message>
            <source>The whole picture (Ctrl+0)</source>
            <translation>Das ganze Bild (Strg+0)</translation>
        </message>
        <message>
            <source>One to one</source>
            <translation>Eins zu eins</translation>
        </message>
        <message>
            <source>One screen pixel a picture pixel (Ctrl+1)</source>
            <translation>Ein Bildschirmpixel je Bildpixel (Strg+1)</translation>
        </message>
        <message>
            <source>Zoom out</source>
            <translation>Verkleinern</translation>
        </message>
        <message>
            <source>Zoom the picture view out (Ctrl+minus)</source>
            <translation>Die Bildansicht verkleinern (Strg+Minus)</translation>
        </message>
        <message>
            <source>Zoom in</source>
            <translation>Vergrößern</translation>
        </message>
        <message>
            <source>Zoom the picture view in (Ctrl+plus)</source>
            <translation>Die Bildansicht vergrößern (Strg+Plus)</translation>
        </message>
        <message>
            <source>Picture zoom</source>
            <translation>Bildzoom</translation>
        </message>
        <message>
            <source>How large the picture view shows the picture</source>
            <translation>Wie groß die Bildansicht das Bild zeigt</translation>
        </message>
        <message>
            <source>Crop zoom</source>
            <translation>Ausschnittszoom</translation>
        </message>
        <message>
            <source>1 is the fitting's frame; larger, a smaller frame up to one picture pixel a wallpaper pixel</source>
            <translation>1 ist der Rahmen der Einpassung; größer: ein kleinerer Rahmen, bis zu einem Bildpixel je Pixel des Hintergrundbilds</translation>
        </message>
        <message>
            <source>The crop frame's size, from the fitting's to one to one</source>
            <translation>Die Größe des Ausschnittsrahmens, von dem der Einpassung bis eins zu eins</translation>
        </message>
        <message>
            <source>Frames</source>
            <translation>Einzelbilder</translation>
        </message>
        <message>
            <source>The wallpack's frames in order: click one to edit it in the main window, drag one to move it; the arrow keys choose another</source>
            <translation>Die Einzelbilder des Wallpacks der Reihe nach: eines anklicken, um es im Hauptfenster zu bearbeiten, eines ziehen, um es zu verschieben; die Pfeiltasten wählen ein anderes</translation>
        </message>
        <message>
            <source>Hint</source>
            <translation>Hinweis</translation>
        </message>
        <message>
            <source>The frame chosen and what can be done with it</source>
            <translation>Das gewählte Einzelbild und was sich damit tun lässt</translation>
        </message>
        <message>
            <source>Move left</source>
            <translation>Nach links</translation>
        </message>
        <message>
            <source>Move right</source>
            <translation>Nach rechts</translation>
        </message>
        <message>
            <source>Write the wallpack GIF and close the editor</source>
            <translation>Das Wallpack-GIF schreiben und den Editor schließen</translation>
        </message>
        <message>
            <source>Close the editor; edits not saved are asked about first</source>
            <translation>Den Editor schließen; bei ungespeicherten Änderungen wird vorher gefragt</translation>
        </message>
        <message>
            <source>A frame of the pack opened; click to choose it</source>
            <translation>Ein Einzelbild des geöffneten Pakets; zum Auswählen anklicken</translation>
        </message>
        <message>
            <source>From %1; click to edit it in the main window</source>
            <translation>Aus %1; anklicken, um es im Hauptfenster zu bearbeiten</translation>
        </message>
        <message>
            <source>Matching pattern, frame %1</source>
            <translation>Passendes Muster, Einzelbild %1</translation>
        </message>
        <message>
            <source>Calibration frame %1</source>
            <translation>Kalibrier-Einzelbild %1</translation>
        </message>
        <message>
            <source>One grey around its patterns, the chosen pattern framed</source>
            <translation>Ein Grau um seine Muster, das gewählte Muster umrahmt</translation>
        </message>
        <message>
            <source>Light recorded, frame %1</source>
            <translation>Festgehaltenes Licht, Einzelbild %1</translation>
        </message>
        <message>
            <source>The light the chosen pattern records for this grey</source>
            <translation>Das Licht, das das gewählte Muster für dieses Grau festhält</translation>
        </message>
        <message>
            <source>Close the dialog and keep the device as it is</source>
            <translation>Den Dialog schließen und das Gerät lassen, wie es ist</translation>
        </message>
        <message>
            <source>Calibration frames</source>
            <translation>Kalibrier-Einzelbilder</translation>
        </message>
        <message>
            <source>One frame for each grey between black and white</source>
            <translation>Ein Einzelbild für jedes Grau zwischen Schwarz und Weiß</translation>
        </message>
        <message>
            <source>Comparison sheet</source>
            <translation>Vergleichsübersicht</translation>
        </message>
        <message>
            <source>Every resampling filter (rows) with every dithering method (columns); click a wallpaper to use its filter and method</source>
            <translation>Jeder Skalierfilter (Zeilen) mit jedem Rasterverfahren (Spalten); ein Hintergrundbild anklicken, um seinen Filter und sein Verfahren zu verwenden</translation>
        </message>
        <message>
            <source>Name of the preset</source>
            <translation>Name der Voreinstellung</translation>
        </message>
        <message>
            <source>The settings are kept under this name</source>
            <translation>Die Einstellungen werden unter diesem Namen behalten</translation>
        </message>
        <message>
            <source>Save the preset under this name</source>
            <translation>Die Voreinstellung unter diesem Namen speichern</translation>
        </message>
        <message>
            <source>Save no preset</source>
            <translation>Keine Voreinstellung speichern</translation>
        </message>
        <message>
            <source>Frame %1</source>
            <translation>Einzelbild %1</translation>
        </message>
        <message>
            <source>More preset commands</source>
            <translation>Weitere Befehle für Voreinstellungen</translation>
        </message>
        <message>
            <source>Rename or export the chosen preset of your own, or import a preset file</source>
            <translation>Die gewählte eigene Voreinstellung umbenennen oder exportieren oder eine Voreinstellungsdatei importieren</translation>
        </message>
        <message>
            <source>Take a picture already in the device's greys at the wallpaper's size as it is</source>
            <translation>Ein Bild, das schon in den Graustufen des Geräts und in der Größe des Hintergrundbilds vorliegt, so übernehmen, wie es ist</translation>
        </message>
    </context>
    <context>
        <name>TAdjustPanel</name>
        <message>
            <source>Adjust</source>
            <translation>Anpassen</translation>
        </message>
        <message>
            <source>Brightness</source>
            <translation>Helligkeit</translation>
        </message>
        <message>
            <source>Contrast</source>
            <translation>Kontrast</translation>
        </message>
        <message>
            <source>Gamma</source>
            <translation>Gamma</translation>
        </message>
        <message>
            <source>Auto</source>
            <translation>Auto</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>Zurücksetzen</translation>
        </message>
        <message>
            <source>Grey by luminance</source>
            <translation>Grau nach Leuchtdichte</translation>
        </message>
        <message>
            <source>Transparency on background</source>
            <translation>Transparenz auf Hintergrund</translation>
        </message>
        <message>
            <source>More methods</source>
            <translation>Weitere Verfahren</translation>
        </message>
        <message>
            <source>Strength</source>
            <translation>Stärke</translation>
        </message>
        <message>
            <source>Linear light</source>
            <translation>Lineares Licht</translation>
        </message>
        <message>
            <source>Resample in linear light</source>
            <translation>In linearem Licht abtasten</translation>
        </message>
        <message>
            <source>Resample by pixel areas</source>
            <translation>Nach Pixelflächen abtasten</translation>
        </message>
        <message>
            <source>%1 %</source>
            <translation>%1 %</translation>
        </message>
    </context>
    <context>
        <name>TCalibrateForm</name>
        <message>
            <source>Calibrate the device's greys</source>
            <translation>Die Graustufen des Geräts kalibrieren</translation>
        </message>
        <message>
            <source>How much light each grey of "%1" gives, measured by eye:
1. "Save pack..." writes the calibration wallpack; show it on the device.
2. Hold the device at arm's length, where its pixels blend. Each frame is one grey (its code value at the top left) around %2 patterns of black and white; pattern k lights k of every %3 pixels.
3. For each grey choose the pattern that melts into the grey around it (the nearest, if none quite does).
4. "Save profile..." writes the device profile with that light and makes the wallpaper for it.</source>
            <translation>Wie viel Licht jede Graustufe von „%1“ gibt, mit dem Auge gemessen:
1. „Paket speichern...“ schreibt das Kalibrier-Wallpack; zeigen Sie es auf dem Gerät.
2. Halten Sie das Gerät auf Armlänge, wo seine Pixel verschwimmen. Jedes Einzelbild ist ein Grau (sein Codewert oben links) um %2 Muster aus Schwarz und Weiß; Muster k lässt k von je %3 Pixeln leuchten.
3. Wählen Sie für jedes Grau das Muster, das mit dem Grau darum verschmilzt (das nächste, wenn keines ganz passt).
4. „Profil speichern...“ schreibt das Geräteprofil mit diesem Licht und macht das Hintergrundbild dafür.</translation>
        </message>
        <message>
            <source>Grey %1</source>
            <translation>Grau %1</translation>
        </message>
        <message>
            <source>Matches pattern</source>
            <translation>Passt zu Muster</translation>
        </message>
        <message>
            <source>The pattern that melts into grey %1 on the device, seen from arm's length</source>
            <translation>Das Muster, das auf dem Gerät mit Grau %1 verschmilzt, aus Armlänge gesehen</translation>
        </message>
        <message>
            <source>Save pack...</source>
            <translation>Paket speichern...</translation>
        </message>
        <message>
            <source>Write the calibration wallpack, to show on the device</source>
            <translation>Das Kalibrier-Wallpack schreiben, um es auf dem Gerät zu zeigen</translation>
        </message>
        <message>
            <source>Save profile...</source>
            <translation>Profil speichern...</translation>
        </message>
        <message>
            <source>Write the device profile with the light of the patterns chosen and use it</source>
            <translation>Das Geräteprofil mit dem Licht der gewählten Muster schreiben und verwenden</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Records %1 of white (the profile now: %2)</source>
            <translation>Hält %1 von Weiß fest (das Profil jetzt: %2)</translation>
        </message>
    </context>
    <context>
        <name>TCompareForm</name>
        <message>
            <source>Compare filters and dithering</source>
            <translation>Filter und Rasterung vergleichen</translation>
        </message>
        <message>
            <source>One to one</source>
            <translation>Eins zu eins</translation>
        </message>
        <message>
            <source> (in use)</source>
            <translation> (in Gebrauch)</translation>
        </message>
        <message>
            <source>, the best</source>
            <translation>, das beste</translation>
        </message>
        <message>
            <source>, in use</source>
            <translation>, in Gebrauch</translation>
        </message>
        <message>
            <source> best</source>
            <translation> bestes</translation>
        </message>
        <message>
            <source>in use</source>
            <translation>in Gebrauch</translation>
        </message>
        <message>
            <source>Click a wallpaper to use its filter and dithering method. Under each: how true it looks to the picture (WSNR through a model of the eye at the device's viewing; higher is better), the best one marked, and the one in use.</source>
            <translation>Klicken Sie auf ein Hintergrundbild, um seinen Filter und sein Rasterverfahren zu verwenden. Unter jedem: wie treu es dem Bild wirkt (WSNR durch ein Modell des Auges beim Betrachten des Geräts; höher ist besser), das beste markiert, und das gerade verwendete.</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Closes the sheet and keeps the filter and method in use</source>
            <translation>Schließt die Übersicht und behält Filter und Verfahren bei</translation>
        </message>
    </context>
    <context>
        <name>TCropZoomPanel</name>
        <message>
            <source>Crop zoom</source>
            <translation>Zoom</translation>
        </message>
        <message>
            <source>1 is the fitting's frame; larger, a smaller frame of the wallpaper's proportions, up to one picture pixel a wallpaper pixel (the wheel over the frame in the picture view)</source>
            <translation>1 ist der Rahmen der Einpassung; größer: ein kleinerer Rahmen im Seitenverhältnis des Hintergrundbilds, bis zu einem Bildpixel je Pixel des Hintergrundbilds (das Mausrad über dem Rahmen in der Bildansicht)</translation>
        </message>
    </context>
    <context>
        <name>TDevicePanel</name>
        <message>
            <source>Device</source>
            <translation>Gerät</translation>
        </message>
        <message>
            <source>Device...</source>
            <translation>Gerät...</translation>
        </message>
        <message>
            <source>Make the wallpaper for the device a device file describes</source>
            <translation>Das Hintergrundbild für das Gerät machen, das eine Gerätedatei beschreibt</translation>
        </message>
        <message>
            <source>Design's device</source>
            <translation>Gerät des Entwurfs</translation>
        </message>
        <message>
            <source>Calibrate...</source>
            <translation>Kalibrieren...</translation>
        </message>
        <message>
            <source>Measure by eye how much light the device's greys give</source>
            <translation>Mit dem Auge messen, wie viel Licht die Graustufen des Geräts geben</translation>
        </message>
        <message>
            <source>Presets</source>
            <translation>Gerätevorlagen</translation>
        </message>
        <message>
            <source>Save device...</source>
            <translation>Gerät speichern...</translation>
        </message>
        <message>
            <source>Write the device as a device file, to refine by hand or give to the command line</source>
            <translation>Das Gerät als Gerätedatei schreiben, um es von Hand zu verfeinern oder der Kommandozeile zu übergeben</translation>
        </message>
    </context>
    <context>
        <name>TDeviceViewPanel</name>
        <message>
            <source>Device view</source>
            <translation>Geräteansicht</translation>
        </message>
        <message>
            <source>Fit</source>
            <translation>Ganz</translation>
        </message>
        <message>
            <source>1x</source>
            <translation>1x</translation>
        </message>
        <message>
            <source>2x</source>
            <translation>2x</translation>
        </message>
        <message>
            <source>3x</source>
            <translation>3x</translation>
        </message>
        <message>
            <source>4x</source>
            <translation>4x</translation>
        </message>
        <message>
            <source>Pixel grid</source>
            <translation>Pixelraster</translation>
        </message>
        <message>
            <source>As seen</source>
            <translation>Gesehen</translation>
        </message>
        <message>
            <source>Recent</source>
            <translation>Zuletzt</translation>
        </message>
        <message>
            <source>The wallpaper as the eye sees it from %1 mm, its pixels %2 mm apart</source>
            <translation>Das Hintergrundbild, wie das Auge es aus %1 mm sieht, bei %2 mm Pixelabstand</translation>
        </message>
    </context>
    <context>
        <name>TEditHistory</name>
        <message>
            <source>Undo</source>
            <translation>Rückgängig</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>Wiederholen</translation>
        </message>
    </context>
    <context>
        <name>TFileDialogs</name>
        <message>
            <source>Open pictures</source>
            <translation>Bilder öffnen</translation>
        </message>
        <message>
            <source>Save the wallpaper</source>
            <translation>Hintergrundbild speichern</translation>
        </message>
        <message>
            <source>Save the wallpack</source>
            <translation>Wallpack speichern</translation>
        </message>
        <message>
            <source>Open a device file</source>
            <translation>Gerätedatei öffnen</translation>
        </message>
        <message>
            <source>Save the calibration wallpack</source>
            <translation>Kalibrier-Wallpack speichern</translation>
        </message>
        <message>
            <source>Save the device profile</source>
            <translation>Geräteprofil speichern</translation>
        </message>
        <message>
            <source>Open a wallpack</source>
            <translation>Wallpack öffnen</translation>
        </message>
        <message>
            <source>Open a wallpack project</source>
            <translation>Wallpack-Projekt öffnen</translation>
        </message>
        <message>
            <source>Save the wallpack project</source>
            <translation>Wallpack-Projekt speichern</translation>
        </message>
        <message>
            <source>All pictures</source>
            <translation>Alle Bilder</translation>
        </message>
        <message>
            <source>All</source>
            <translation>Alle</translation>
        </message>
        <message>
            <source>GIF Image</source>
            <translation>GIF-Bild</translation>
        </message>
        <message>
            <source>Bitmaps</source>
            <translation>Bitmaps</translation>
        </message>
        <message>
            <source>Enhanced Metafiles</source>
            <translation>Erweiterte Metadateien</translation>
        </message>
        <message>
            <source>Metafiles</source>
            <translation>Metadateien</translation>
        </message>
        <message>
            <source>Other pictures</source>
            <translation>Andere Bilder</translation>
        </message>
        <message>
            <source>Windows bitmap</source>
            <translation>Windows-Bitmap</translation>
        </message>
        <message>
            <source>PNG, four greys</source>
            <translation>PNG, vier Graustufen</translation>
        </message>
        <message>
            <source>GIF, one frame</source>
            <translation>GIF, ein Einzelbild</translation>
        </message>
        <message>
            <source>GIF files</source>
            <translation>GIF-Dateien</translation>
        </message>
        <message>
            <source>Device files</source>
            <translation>Gerätedateien</translation>
        </message>
        <message>
            <source>Wallpack projects</source>
            <translation>Wallpack-Projekte</translation>
        </message>
    </context>
    <context>
        <name>TForm1</name>
        <message>
            <source>Open</source>
            <translation>Öffnen</translation>
        </message>
        <message>
            <source>Turn pictures as their files say</source>
            <translation>Bilder drehen, wie ihre Dateien sagen</translation>
        </message>
        <message>
            <source>Convert colour profiles to sRGB</source>
            <translation>Farbprofile in sRGB umrechnen</translation>
        </message>
        <message>
            <source>Open a picture
Right-click: turn pictures as their EXIF orientation says, convert colour profiles to sRGB</source>
            <translation>Ein Bild öffnen
Rechtsklick: Bilder nach ihrer EXIF-Ausrichtung drehen, Farbprofile in sRGB umrechnen</translation>
        </message>
        <message>
            <source>Make Wallpack</source>
            <translation>Wallpack bauen</translation>
        </message>
        <message>
            <source>Edit a wallpack...</source>
            <translation>Wallpack bearbeiten...</translation>
        </message>
        <message>
            <source>Open a wallpack project...</source>
            <translation>Wallpack-Projekt öffnen...</translation>
        </message>
        <message>
            <source>Convert pictures into one wallpack GIF
Right-click: Edit a wallpack... (Ctrl+Shift+W), Open a wallpack project... (Ctrl+Shift+P)</source>
            <translation>Bilder in ein Wallpack-GIF umwandeln
Rechtsklick: Wallpack bearbeiten... (Strg+Umschalt+W), Wallpack-Projekt öffnen... (Strg+Umschalt+P)</translation>
        </message>
        <message>
            <source>Turn</source>
            <translation>Drehen</translation>
        </message>
        <message>
            <source>Turn the picture a quarter clockwise (Ctrl+R)</source>
            <translation>Das Bild um eine Vierteldrehung im Uhrzeigersinn drehen (Strg+R)</translation>
        </message>
        <message>
            <source>Mirror</source>
            <translation>Spiegeln</translation>
        </message>
        <message>
            <source>Mirror the picture left to right (Ctrl+M)</source>
            <translation>Das Bild von links nach rechts spiegeln (Strg+M)</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
        <message>
            <source>Keep proportions</source>
            <translation>Seitenverhältnis</translation>
        </message>
        <message>
            <source>Fitting</source>
            <translation>Einpassung</translation>
        </message>
        <message>
            <source>Dithering Method</source>
            <translation>Rasterverfahren</translation>
        </message>
        <message>
            <source>ResampleFilter</source>
            <translation>Skalierfilter</translation>
        </message>
        <message>
            <source>Wall Width:</source>
            <translation>Breite:</translation>
        </message>
        <message>
            <source>Wall Height:</source>
            <translation>Höhe:</translation>
        </message>
        <message>
            <source>Background</source>
            <translation>Hintergrund</translation>
        </message>
        <message>
            <source>Warning: %1: %2</source>
            <translation>Warnung: %1: %2</translation>
        </message>
        <message>
            <source> (and 1 more file)</source>
            <translation> (und 1 weitere Datei)</translation>
        </message>
        <message>
            <source> (and %1 more files)</source>
            <translation> (und %1 weitere Dateien)</translation>
        </message>
        <message>
            <source>Loading %1...</source>
            <translation>%1 wird geladen...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>No recent files</source>
            <translation>Keine zuletzt geöffneten Dateien</translation>
        </message>
        <message>
            <source>Warning: %1</source>
            <translation>Warnung: %1</translation>
        </message>
        <message>
            <source>Cannot keep the pasted picture: %1</source>
            <translation>Das eingefügte Bild kann nicht zwischengespeichert werden: %1</translation>
        </message>
        <message>
            <source>Choose a frame in the WallPack dialog to edit it here</source>
            <translation>Ein Einzelbild im WallPack-Dialog wählen, um es hier zu bearbeiten</translation>
        </message>
        <message>
            <source>(from the pack)</source>
            <translation>(aus dem Paket)</translation>
        </message>
        <message>
            <source>%1 (from the pack)</source>
            <translation>%1 (aus dem Paket)</translation>
        </message>
        <message>
            <source>Wallpaper from the pack, %1 x %2: its settings cannot change, as its source picture is not available</source>
            <translation>Hintergrundbild aus dem Paket, %1 x %2: seine Einstellungen lassen sich nicht ändern, da sein Quellbild nicht vorliegt</translation>
        </message>
        <message>
            <source>Largest picture, in millions of pixels:</source>
            <translation>Größtes Bild, in Millionen Pixeln:</translation>
        </message>
        <message>
            <source>&amp;Open...</source>
            <translation>Ö&amp;ffnen...</translation>
        </message>
        <message>
            <source>&amp;Paste picture</source>
            <translation>Bild &amp;einfügen</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Speichern</translation>
        </message>
        <message>
            <source>Save &amp;as...</source>
            <translation>Speichern &amp;unter...</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>Schl&amp;ießen</translation>
        </message>
        <message>
            <source>&amp;Quit</source>
            <translation>&amp;Beenden</translation>
        </message>
        <message>
            <source>&amp;Previous GIF frame</source>
            <translation>&amp;Voriges GIF-Bild</translation>
        </message>
        <message>
            <source>&amp;Next GIF frame</source>
            <translation>&amp;Nächstes GIF-Bild</translation>
        </message>
        <message>
            <source>&amp;Turn a quarter clockwise</source>
            <translation>Eine Viertel&amp;drehung im Uhrzeigersinn</translation>
        </message>
        <message>
            <source>&amp;Mirror left to right</source>
            <translation>Von links nach rechts &amp;spiegeln</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Datei</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>&amp;Bearbeiten</translation>
        </message>
        <message>
            <source>&amp;View</source>
            <translation>&amp;Ansicht</translation>
        </message>
        <message>
            <source>&amp;Wallpack</source>
            <translation>&amp;Wallpack</translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <translation>&amp;Hilfe</translation>
        </message>
        <message>
            <source>Open &amp;recent</source>
            <translation>&amp;Zuletzt geöffnet</translation>
        </message>
        <message>
            <source>&amp;Largest picture...</source>
            <translation>&amp;Größtes Bild...</translation>
        </message>
        <message>
            <source>D&amp;evice...</source>
            <translation>G&amp;erät...</translation>
        </message>
        <message>
            <source>&amp;Defaults</source>
            <translation>&amp;Vorgaben</translation>
        </message>
        <message>
            <source>&amp;Compare filters and methods...</source>
            <translation>&amp;Filter und Verfahren vergleichen...</translation>
        </message>
        <message>
            <source>&amp;Make Wallpack...</source>
            <translation>Wallpack &amp;bauen...</translation>
        </message>
        <message>
            <source>&amp;Window help</source>
            <translation>&amp;Hilfe zum Fenster</translation>
        </message>
        <message>
            <source>&amp;About</source>
            <translation>&amp;Über</translation>
        </message>
        <message>
            <source>Saved %1 in %2</source>
            <translation>%1 in %2 gespeichert</translation>
        </message>
        <message>
            <source>Saved %1 again, replacing the file in %2</source>
            <translation>%1 erneut gespeichert, die Datei in %2 ersetzt</translation>
        </message>
        <message>
            <source>Korvana Wallpaper Converter: the window</source>
            <translation>Korvana Wallpaper Converter: das Fenster</translation>
        </message>
        <message>
            <source>About Korvana Wallpaper Converter</source>
            <translation>Über Korvana Wallpaper Converter</translation>
        </message>
        <message>
            <source>Open %1</source>
            <translation>%1 öffnen</translation>
        </message>
    </context>
    <context>
        <name>TFrameStepper</name>
        <message>
            <source>&lt;</source>
            <translation>&lt;</translation>
        </message>
        <message>
            <source>The frame before (Ctrl+Page Up)</source>
            <translation>Das vorherige Einzelbild (Strg+Bild auf)</translation>
        </message>
        <message>
            <source>&gt;</source>
            <translation>&gt;</translation>
        </message>
        <message>
            <source>The frame after (Ctrl+Page Down)</source>
            <translation>Das nächste Einzelbild (Strg+Bild ab)</translation>
        </message>
        <message>
            <source>GIF frame %1 of %2</source>
            <translation>GIF-Bild %1 von %2</translation>
        </message>
    </context>
    <context>
        <name>TGIFForm</name>
        <message>
            <source>Delay...</source>
            <translation>Verzögerung...</translation>
        </message>
        <message>
            <source>No delay</source>
            <translation>Keine Verzögerung</translation>
        </message>
        <message>
            <source>Delay</source>
            <translation>Verzögerung</translation>
        </message>
        <message>
            <source>Hundredths of a second the frame stays:</source>
            <translation>Hundertstelsekunden, die das Einzelbild stehen bleibt:</translation>
        </message>
        <message>
            <source>, %1 s</source>
            <translation>, %1 s</translation>
        </message>
        <message>
            <source>Click a frame to edit it in the main window</source>
            <translation>Ein Einzelbild anklicken, um es im Hauptfenster zu bearbeiten</translation>
        </message>
        <message>
            <source>(from the pack)</source>
            <translation>(aus dem Paket)</translation>
        </message>
        <message>
            <source>WallPack</source>
            <translation>WallPack</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Speichern</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Add...</source>
            <translation>Hinzufügen...</translation>
        </message>
        <message>
            <source>Add pictures (or drop them here)</source>
            <translation>Bilder hinzufügen (oder hier ablegen)</translation>
        </message>
        <message>
            <source>Add all frames...</source>
            <translation>Alle Einzelbilder...</translation>
        </message>
        <message>
            <source>Add every frame of animated GIFs</source>
            <translation>Jedes Einzelbild animierter GIFs hinzufügen</translation>
        </message>
        <message>
            <source>Replace...</source>
            <translation>Ersetzen...</translation>
        </message>
        <message>
            <source>Another picture for the chosen frame</source>
            <translation>Ein anderes Bild für das gewählte Einzelbild</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>Entfernen</translation>
        </message>
        <message>
            <source>Remove the chosen frame (Delete)</source>
            <translation>Das gewählte Einzelbild entfernen (Entf)</translation>
        </message>
        <message>
            <source>&lt;</source>
            <translation>&lt;</translation>
        </message>
        <message>
            <source>Move the chosen frame left (Ctrl+Left)</source>
            <translation>Das gewählte Einzelbild nach links schieben (Strg+Links)</translation>
        </message>
        <message>
            <source>&gt;</source>
            <translation>&gt;</translation>
        </message>
        <message>
            <source>Move the chosen frame right (Ctrl+Right)</source>
            <translation>Das gewählte Einzelbild nach rechts schieben (Strg+Rechts)</translation>
        </message>
        <message>
            <source>1x</source>
            <translation>1x</translation>
        </message>
        <message>
            <source>2x</source>
            <translation>2x</translation>
        </message>
        <message>
            <source>3x</source>
            <translation>3x</translation>
        </message>
        <message>
            <source>4x</source>
            <translation>4x</translation>
        </message>
        <message>
            <source>Thumbnails as the device shows them, enlarged</source>
            <translation>Vorschaubilder, wie das Gerät sie zeigt, vergrößert</translation>
        </message>
        <message>
            <source>Open pack...</source>
            <translation>Paket öffnen...</translation>
        </message>
        <message>
            <source>The frames of a wallpack GIF, in place of these</source>
            <translation>Die Einzelbilder eines Wallpack-GIFs anstelle dieser</translation>
        </message>
        <message>
            <source>Open project...</source>
            <translation>Projekt öffnen...</translation>
        </message>
        <message>
            <source>A saved project, rendered again from its pictures</source>
            <translation>Ein gespeichertes Projekt, neu aus seinen Bildern berechnet</translation>
        </message>
        <message>
            <source>Save project...</source>
            <translation>Projekt speichern...</translation>
        </message>
        <message>
            <source>The pictures, settings and crop frames of these frames</source>
            <translation>Die Bilder, Einstellungen und Ausschnittsrahmen dieser Einzelbilder</translation>
        </message>
        <message>
            <source>Converting pictures...</source>
            <translation>Bilder werden umgewandelt...</translation>
        </message>
        <message>
            <source>A frame of the pack opened</source>
            <translation>Ein Einzelbild des geöffneten Pakets</translation>
        </message>
        <message>
            <source>Frame %1 of %2</source>
            <translation>Einzelbild %1 von %2</translation>
        </message>
        <message>
            <source>: edit it in the main window</source>
            <translation>: im Hauptfenster bearbeiten</translation>
        </message>
        <message>
            <source>: a fixed wallpaper; Replace gives it a picture to edit</source>
            <translation>: ein festes Hintergrundbild; „Ersetzen“ gibt ihm ein Bild zum Bearbeiten</translation>
        </message>
        <message>
            <source>Undo</source>
            <translation>Rückgängig</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>Wiederholen</translation>
        </message>
        <message>
            <source>The wallpack has edits that are not saved.</source>
            <translation>Das Wallpack hat ungespeicherte Änderungen.</translation>
        </message>
        <message>
            <source>Save them before closing?</source>
            <translation>Vor dem Schließen speichern?</translation>
        </message>
        <message>
            <source>Discard</source>
            <translation>Verwerfen</translation>
        </message>
        <message>
            <source>The picture was not found; its frame is kept from the pack as it is</source>
            <translation>Das Bild wurde nicht gefunden; sein Einzelbild bleibt, wie es im Paket ist</translation>
        </message>
        <message>
            <source>Skip this picture and go on with the others, or stop?</source>
            <translation>Dieses Bild überspringen und mit den anderen weitermachen, oder aufhören?</translation>
        </message>
        <message>
            <source>Skip</source>
            <translation>Überspringen</translation>
        </message>
        <message>
            <source>Skip all</source>
            <translation>Alle überspringen</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Aufhören</translation>
        </message>
    </context>
    <context>
        <name>TPicturePane</name>
        <message>
            <source>Fit</source>
            <translation>Ganz</translation>
        </message>
        <message>
            <source>The whole picture (Ctrl+0)</source>
            <translation>Das ganze Bild (Strg+0)</translation>
        </message>
        <message>
            <source>1:1</source>
            <translation>1:1</translation>
        </message>
        <message>
            <source>One screen pixel a picture pixel (Ctrl+1)</source>
            <translation>Ein Bildschirmpixel je Bildpixel (Strg+1)</translation>
        </message>
        <message>
            <source>-</source>
            <translation>-</translation>
        </message>
        <message>
            <source>Zoom out (Ctrl+minus, wheel)</source>
            <translation>Verkleinern (Strg+Minus, Mausrad)</translation>
        </message>
        <message>
            <source>+</source>
            <translation>+</translation>
        </message>
        <message>
            <source>Zoom in (Ctrl+plus, wheel)</source>
            <translation>Vergrößern (Strg+Plus, Mausrad)</translation>
        </message>
        <message>
            <source>%1 %</source>
            <translation>%1 %</translation>
        </message>
    </context>
    <context>
        <name>TPresetsPanel</name>
        <message>
            <source>Presets</source>
            <translation>Voreinstellungen</translation>
        </message>
        <message>
            <source>Save...</source>
            <translation>Speichern...</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Löschen</translation>
        </message>
        <message>
            <source>Round the fitted size</source>
            <translation>Einpassgröße runden</translation>
        </message>
        <message>
            <source>Fit width and fit height fill the wallpaper's side exactly</source>
            <translation>„Breite füllen“ und „Höhe füllen“ füllen die Seite des Hintergrundbilds genau</translation>
        </message>
        <message>
            <source>Save preset</source>
            <translation>Voreinstellung speichern</translation>
        </message>
        <message>
            <source>Name of the preset:</source>
            <translation>Name der Voreinstellung:</translation>
        </message>
        <message>
            <source>Rename, export or import a preset</source>
            <translation>Eine Voreinstellung umbenennen, exportieren oder importieren</translation>
        </message>
        <message>
            <source>Rename...</source>
            <translation>Umbenennen...</translation>
        </message>
        <message>
            <source>Export...</source>
            <translation>Exportieren...</translation>
        </message>
        <message>
            <source>Import...</source>
            <translation>Importieren...</translation>
        </message>
        <message>
            <source>Rename preset</source>
            <translation>Voreinstellung umbenennen</translation>
        </message>
        <message>
            <source>New name of the preset:</source>
            <translation>Neuer Name der Voreinstellung:</translation>
        </message>
        <message>
            <source>Pass through</source>
            <translation>Durchreichen</translation>
        </message>
        <message>
            <source>A picture already in the device's greys at the wallpaper's size is the wallpaper as it is</source>
            <translation>Ein Bild, das schon in den Graustufen des Geräts und in der Größe des Hintergrundbilds vorliegt, ist das Hintergrundbild, wie es ist</translation>
        </message>
    </context>
    <context>
        <name>TStatusLine</name>
        <message>
            <source>Compare...</source>
            <translation>Vergleichen...</translation>
        </message>
        <message>
            <source>Every filter with every dithering method; click one to use it</source>
            <translation>Jeder Filter mit jedem Rasterverfahren; eines anklicken, um es zu verwenden</translation>
        </message>
        <message>
            <source>Defaults</source>
            <translation>Vorgaben</translation>
        </message>
        <message>
            <source>Every setting back to its default</source>
            <translation>Alle Einstellungen zurück auf ihre Vorgabe</translation>
        </message>
        <message>
            <source>Loading %1...</source>
            <translation>%1 wird geladen...</translation>
        </message>
        <message>
            <source>Open a picture (Ctrl+O), drop one here or paste one (Ctrl+V)</source>
            <translation>Ein Bild öffnen (Strg+O), hier ablegen oder einfügen (Strg+V)</translation>
        </message>
        <message>
            <source>%1 x %2 pixels</source>
            <translation>%1 x %2 Pixel</translation>
        </message>
        <message>
            <source> (drag it, or arrow keys in the picture)</source>
            <translation> (ziehen, oder Pfeiltasten im Bild)</translation>
        </message>
        <message>
            <source>   Zoom %1x</source>
            <translation>   Zoom %1x</translation>
        </message>
        <message>
            <source>   crop %1, %2, %3 x %4%5</source>
            <translation>   Ausschnitt %1, %2, %3 x %4%5</translation>
        </message>
    </context>
    <context>
        <name>TToolTips</name>
        <message>
            <source>Nearest grey, no dithering</source>
            <translation>Nächstes Grau, ohne Rasterung</translation>
        </message>
        <message>
            <source>Floyd-Steinberg error diffusion</source>
            <translation>Floyd-Steinberg-Fehlerdiffusion</translation>
        </message>
        <message>
            <source>Stucki error diffusion</source>
            <translation>Stucki-Fehlerdiffusion</translation>
        </message>
        <message>
            <source>Sierra error diffusion (three rows)</source>
            <translation>Sierra-Fehlerdiffusion (drei Zeilen)</translation>
        </message>
        <message>
            <source>Jarvis-Judice-Ninke error diffusion</source>
            <translation>Jarvis-Judice-Ninke-Fehlerdiffusion</translation>
        </message>
        <message>
            <source>Stevenson-Arce error diffusion</source>
            <translation>Stevenson-Arce-Fehlerdiffusion</translation>
        </message>
        <message>
            <source>Burkes error diffusion</source>
            <translation>Burkes-Fehlerdiffusion</translation>
        </message>
        <message>
            <source>Atkinson error diffusion (three quarters of the error)</source>
            <translation>Atkinson-Fehlerdiffusion (drei Viertel des Fehlers)</translation>
        </message>
        <message>
            <source>Sierra error diffusion (two rows)</source>
            <translation>Sierra-Fehlerdiffusion (zwei Zeilen)</translation>
        </message>
        <message>
            <source>Sierra Lite error diffusion</source>
            <translation>Sierra-Lite-Fehlerdiffusion</translation>
        </message>
        <message>
            <source>Ordered dithering, Bayer 4 x 4 threshold matrix</source>
            <translation>Geordnete Rasterung, Bayer-Schwellwertmatrix 4 x 4</translation>
        </message>
        <message>
            <source>Ordered dithering, Bayer 8 x 8 threshold matrix</source>
            <translation>Geordnete Rasterung, Bayer-Schwellwertmatrix 8 x 8</translation>
        </message>
        <message>
            <source>Direct binary search: the halftone of least visible error (slow)</source>
            <translation>Direkte binäre Suche: das Halbtonbild mit dem geringsten sichtbaren Fehler (langsam)</translation>
        </message>
        <message>
            <source>Box: the average of the pixels covered, blocky</source>
            <translation>Box: der Mittelwert der überdeckten Pixel, blockig</translation>
        </message>
        <message>
            <source>Triangle: linear interpolation</source>
            <translation>Dreieck: lineare Interpolation</translation>
        </message>
        <message>
            <source>Hermite: a smooth cubic</source>
            <translation>Hermite: eine glatte kubische Kurve</translation>
        </message>
        <message>
            <source>Bell: a soft quadratic</source>
            <translation>Bell: eine weiche quadratische Kurve</translation>
        </message>
        <message>
            <source>B-Spline: a cubic B-spline, the softest</source>
            <translation>B-Spline: ein kubischer B-Spline, der weichste</translation>
        </message>
        <message>
            <source>Lanczos, three lobes: sharp</source>
            <translation>Lanczos, drei Keulen: scharf</translation>
        </message>
        <message>
            <source>Mitchell-Netravali cubic: sharp with little ringing</source>
            <translation>Mitchell-Netravali, kubisch: scharf mit wenig Überschwingen</translation>
        </message>
        <message>
            <source>The picture and its crop frame: drag the frame, or move it with the arrow keys (Shift: ten pixels)</source>
            <translation>Das Bild und sein Ausschnittsrahmen: den Rahmen ziehen oder mit den Pfeiltasten verschieben (Umschalt: zehn Pixel)</translation>
        </message>
        <message>
            <source>The wallpaper in the device's greys</source>
            <translation>Das Hintergrundbild in den Graustufen des Geräts</translation>
        </message>
        <message>
            <source>Save the wallpaper as BMP, PNG or GIF (Ctrl+Shift+S; Ctrl+S saves again to the same file)</source>
            <translation>Das Hintergrundbild als BMP, PNG oder GIF speichern (Strg+Umschalt+S; Strg+S speichert erneut in dieselbe Datei)</translation>
        </message>
        <message>
            <source>Keep the picture's proportions: crop it to the wallpaper's shape; off, the whole picture is squeezed onto the wallpaper</source>
            <translation>Das Seitenverhältnis des Bildes beibehalten: es auf die Form des Hintergrundbilds zuschneiden; aus: das ganze Bild wird auf das Hintergrundbild gestaucht</translation>
        </message>
        <message>
            <source>Where the crop frame goes: one side of the picture fitted to the wallpaper, or one picture pixel a wallpaper pixel</source>
            <translation>Wohin der Ausschnittsrahmen kommt: eine Seite des Bildes in das Hintergrundbild eingepasst oder ein Bildpixel je Pixel des Hintergrundbilds</translation>
        </message>
        <message>
            <source>The picture's width fits the wallpaper's; the frame slides up and down</source>
            <translation>Die Breite des Bildes passt zu der des Hintergrundbilds; der Rahmen gleitet auf und ab</translation>
        </message>
        <message>
            <source>The picture's height fits the wallpaper's; the frame slides left and right</source>
            <translation>Die Höhe des Bildes passt zu der des Hintergrundbilds; der Rahmen gleitet nach links und rechts</translation>
        </message>
        <message>
            <source>A wallpaper-sized piece of the picture, copied one to one</source>
            <translation>Ein Stück des Bildes in der Größe des Hintergrundbilds, eins zu eins übernommen</translation>
        </message>
        <message>
            <source>How the picture is reduced to the device's greys</source>
            <translation>Wie das Bild auf die Graustufen des Geräts reduziert wird</translation>
        </message>
        <message>
            <source>How the picture is resampled to the wallpaper's size</source>
            <translation>Wie das Bild auf die Größe des Hintergrundbilds neu abgetastet wird</translation>
        </message>
        <message>
            <source>The wallpaper's width in device pixels</source>
            <translation>Die Breite des Hintergrundbilds in Gerätepixeln</translation>
        </message>
        <message>
            <source>The wallpaper's height in device pixels</source>
            <translation>Die Höhe des Hintergrundbilds in Gerätepixeln</translation>
        </message>
        <message>
            <source>The grey laid where the picture does not cover the wallpaper</source>
            <translation>Das Grau, das dort liegt, wo das Bild das Hintergrundbild nicht bedeckt</translation>
        </message>
        <message>
            <source>Click: this grey where the picture does not cover the wallpaper</source>
            <translation>Klick: dieses Grau dort, wo das Bild das Hintergrundbild nicht bedeckt</translation>
        </message>
        <message>
            <source>Brightness, -100 to 100</source>
            <translation>Helligkeit, -100 bis 100</translation>
        </message>
        <message>
            <source>Contrast, -100 to 100</source>
            <translation>Kontrast, -100 bis 100</translation>
        </message>
        <message>
            <source>Gamma, 0.20 to 5.00: above 1 brightens the middle greys</source>
            <translation>Gamma, 0,20 bis 5,00: über 1 hellt die mittleren Grautöne auf</translation>
        </message>
        <message>
            <source>Let the converter choose brightness, contrast and gamma for each picture</source>
            <translation>Helligkeit, Kontrast und Gamma für jedes Bild vom Umwandler wählen lassen</translation>
        </message>
        <message>
            <source>Tone back to neutral, dithering back to the group's method at full strength</source>
            <translation>Töne zurück auf neutral, Rasterung zurück auf das Verfahren der Gruppe mit voller Stärke</translation>
        </message>
        <message>
            <source>Each colour to the grey of its luminance, rather than to the nearest of the greys</source>
            <translation>Jede Farbe auf das Grau ihrer Leuchtdichte statt auf das nächste der Grautöne</translation>
        </message>
        <message>
            <source>Lay transparent pixels over the background grey instead of white</source>
            <translation>Durchsichtige Pixel auf das Hintergrundgrau statt auf Weiß legen</translation>
        </message>
        <message>
            <source>Dithering methods beyond the design's seven</source>
            <translation>Rasterverfahren über die sieben des Entwurfs hinaus</translation>
        </message>
        <message>
            <source>How much of the error is spread, 0 to 100 %</source>
            <translation>Wie viel des Fehlers verteilt wird, 0 bis 100 %</translation>
        </message>
        <message>
            <source>Dither in linear light rather than in sRGB values</source>
            <translation>In linearem Licht rastern statt in sRGB-Werten</translation>
        </message>
        <message>
            <source>Resample in linear light rather than in sRGB values</source>
            <translation>In linearem Licht neu abtasten statt in sRGB-Werten</translation>
        </message>
        <message>
            <source>Resample by pixel areas rather than letting the picture's ends meet</source>
            <translation>Nach Pixelflächen neu abtasten, statt die Enden des Bildes aufeinandertreffen zu lassen</translation>
        </message>
        <message>
            <source>Device pixels a wallpaper pixel; Fit: the most that fits</source>
            <translation>Gerätepixel je Pixel des Hintergrundbilds; Ganz: so groß, wie es passt</translation>
        </message>
        <message>
            <source>A line between the wallpaper's pixels, from 3x</source>
            <translation>Eine Linie zwischen den Pixeln des Hintergrundbilds, ab 3x</translation>
        </message>
        <message>
            <source>The wallpaper as the eye sees it from the device's viewing distance</source>
            <translation>Das Hintergrundbild, wie das Auge es aus dem Betrachtungsabstand des Geräts sieht</translation>
        </message>
        <message>
            <source>Open one of the last pictures opened</source>
            <translation>Eines der zuletzt geöffneten Bilder öffnen</translation>
        </message>
        <message>
            <source>The device the wallpaper is made for</source>
            <translation>Das Gerät, für das das Hintergrundbild gemacht wird</translation>
        </message>
        <message>
            <source>Settings for a kind of picture: choose one to set the controls</source>
            <translation>Einstellungen für eine Art von Bild: eine wählen, um die Bedienelemente einzustellen</translation>
        </message>
        <message>
            <source>Keep the current settings as a preset of yours</source>
            <translation>Die aktuellen Einstellungen als eigene Voreinstellung behalten</translation>
        </message>
        <message>
            <source>Forget the chosen preset of yours</source>
            <translation>Die gewählte eigene Voreinstellung vergessen</translation>
        </message>
        <message>
            <source>The GIF frame shown (Page Up, Page Down)</source>
            <translation>Das gezeigte GIF-Einzelbild (Bild auf, Bild ab)</translation>
        </message>
    </context>
</TS>
