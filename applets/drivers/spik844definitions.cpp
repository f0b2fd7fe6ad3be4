/*
 * Holds the register and variable texts of the KDM20844 panel as constant tables, with no logic of
 * its own. Each entry pairs a name with one long string of items, every item ended by a semicolon
 * inside the quotes. Fields run from bit 0 upwards and a bracket gives absolute bit positions: in
 * REG03K844, SM[2:0] is followed by SLP at bit 3, EMC[5:4], DIAGEN at 6 and EnhBemfEn at 7. Each
 * register fills eight bits, so a dropped or added field moves those after it. Bank A addresses
 * are 16 higher: 20, 30 and 31 share their low four bits with 4, 14 and 15.
 */
#include "spik844definitions.h"

namespace SpiK844Definitions {

// clang-format off: one definition item per line
const DefinitionText registers[RegisterCount] = {
        {"REG01K844",
         "@register=REG01K844 @addr=1 @purpose=Config;"
         "StThr[3:0]#Threshold level for stall detection, when 0, stall detection is disabled;"
         "MOTEN#Enables the H bridges (motor activated in RUN or HOLD mode);"
         "NXTP#Push button pin, generating next step in position table;"
         "RHBP#Polarity of RHB pin, which controls RUN/HOLD status, RHBP is 1 inverts logic "
         "polarity of the RHB pin (Hold is NOT(RHB XOR RHBP));"
         "DIRP#Polarity of DIR pin, which controls direction status, DIRP is 1 inverts the logic "
         "polarity of the DIR pin);"},
        {"REG02K844",
         "@register=REG02K844 @addr=2 @purpose=Config;"
         "IRUN[3:0]#Current amplitude in RUN mode;"
         "IHOLD[7:4]#Current amplitude in HOLD mode;"},
        {"REG03K844",
         "@register=REG03K844 @addr=3 @purpose=Config;"
         "SM[2:0]#Step mode selection;"
         "SLP#Places device in sleep mode with low current consumption (when 1);"
         "EMC[5:4]#Voltage slope defining bits for motor driver switching;"
         "DIAGEN#Enables automatic diagnostic at rising edge of MOTEN bit;"
         "EnhBemfEn#Enhanced BEMF measurement functionality is activated when bit is set;"},
        {"REG04K844",
         "@register=REG04K844 @addr=4 @purpose=Config;"
         "StTo[7:0]#Max difference between two successive full step next pulse periods "
         "(timeout),after this time the BEMF sample is taken to verify stall;"},
        {"REG05K844",
         "@register=REG05K844 @addr=5 @purpose=Config;"
         "SpThr[7:0]#Speed threshold register, BEMF measurement and stall detection is activated "
         "when Speed register value is less than or equal to SpThr value;"},
        {"REG06K844",
         "@register=REG06K844 @addr=6 @purpose=Config;"
         "UV2Thr[3:0]#Setting of under voltage level UV2. See chapter UV detection;"
         "UV1Thr[7:4]#Setting of under voltage level UV1. See chapter UV detection;"},
        {"REG07K844",
         "@register=REG07K844 @addr=7 @purpose=Config;"
         "UV3MIntEn#Under voltage 3 detection and Motion interrupt enable;"
         "UV3IntEn#Under voltage 3 detection interrupt enable;"
         "UV2MIntEn#Under voltage 2 detection and Motion interrupt enable;"
         "UV2IntEn#Under voltage 2 detection interrupt enable;"
         "UV1IntEn#Under voltage 1 detection interrupt enable;"
         "BemfResIntEn#BEMF result interrupt enable;"
         "BemfGain#Gain of BEMF measurement channel  0 gain 0.5, 1 gain 0.25;"
         "AD4#Address selection bit, alternating register Banks. When AD is 1, all addresses will "
         "be interpreted with a 1 in the first nibble (allowing to access registers CR4A, SR7A, "
         "SR8A). When AD is 0, all addresses will be interpreted with a 0 in the first nibble "
         "(allowing to access registers CR4, SR7, SR8);"},
        {"REG14K844",
         "@register=REG14K844 @addr=20 @purpose=Config;"
         "OpenHiZ#When bit is set, during Open Coil detection both drivers are deactivated (MOTEN "
         "is 0);"
         "OpenDis#When bit is set, Open Coil detection status is flagged, but drivers control "
         "remain active for both coils, OpenDis bit setting has higher priority tha OpenHiZ bit;"
         "OpenDet[3:2]#Open Coil detection time setting bits;"
         "IBOOST#Motor current boost function activation and status;"
         "UNUSED[7:5];"},
        {"REG08K844",
         "@register=REG08K844 @addr=8 @purpose=Status;"
         "@field=HR          @readonly=1   @descr=Hard reset flag 1 indicates a hard reset has "
         "occurred;"
         "@field=STALL       @readonly=1   @descr=Stall detected by the internal algorithm;"
         "@field=TW          @readonly=1   @descr=Thermal warning;"
         "@field=TSD         @readonly=1   @descr=Thermal shutdown;"
         "@field=OPEN        @readonly=1   @descr=Open Coil X or Y detected (common set if at "
         "least one of the two specific X/Y open coil bits is set);"
         "@field=SHORT       @readonly=1   @descr=An over current detected (common set if at "
         "least one of the SHORTij individual bits is set);"
         "@field=SPI         @readonly=1   @descr=SPI error, no multiple of 16 rising clock edges "
         "between falling and rising edge of CSB line;"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR1;"},
        {"REG09K844",
         "@register=REG09K844 @addr=9 @purpose=Status;"
         "@field=UV3M        @readonly=1   @descr=Under voltage 3 detection and NXT pulse arrive "
         "during UV3 state (Motion);"
         "@field=UV3         @readonly=1   @descr=Under voltage 3 detection;"
         "@field=UV2M        @readonly=1   @descr=Under voltage 2 detection and NXT pulse arrive "
         "during UV3 state (Motion);"
         "@field=UV2         @readonly=1   @descr=Under voltage 2 detection;"
         "@field=UV1         @readonly=1   @descr=Under voltage 1;"
         "@field=BemfRes     @readonly=1   @descr=BEMF result ready at Bemf register;"
         "@field=ORErr       @readonly=1   @descr=Logic OR of all bits of SR1 (Error bits);"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR2;"},
        {"REG0AK844",
         "@register=REG0AK844 @addr=10 @purpose=Status;"
         "@field=MSP[6:0]    @readonly=1   @descr=Translator microstep position;"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR3;"},
        {"REG0BK844",
         "@register=REG0BK844 @addr=11 @purpose=Status;"
         "@field=Bemf[4:0]   @readonly=1   @descr=BEMF value measured during zero crossing;"
         "@field=Bemfs       @readonly=1   @descr=BEMF measured voltage has expected polarity "
         "(Yes is 0, No is 1);"
         "@field=BemfCoil    @readonly=1   @descr=Last BEMF measurement was done on coil 0 is X, "
         "1 is Y;"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR4;"},
        {"REG0CK844",
         "@register=REG0CK844 @addr=12 @purpose=Status;"
         "@field=Sp[7:0]     @readonly=1   @descr=Speed register;"},
        {"REG0DK844",
         "@register=REG0DK844 @addr=13 @purpose=Status;"
         "@field=Sl[6:0]     @readonly=1   @descr=Step loss register counts number of NXT pulses "
         "arrived after activation of undervoltage event or other failure state when NXT pulses "
         "are ignored (e.g. TSD, OVC, STALL). Counter keeps maximum value of 127 after more "
         "pulses have been received (no overflow);"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR6;"},
        {"REG0EK844",
         "@register=REG0EK844 @addr=14 @purpose=Status;"
         "@field=PWMX[4:0]   @readonly=1   @descr=Actual PWM duty cycle value for coil X;"
         "@field=SignX       @readonly=1   @descr=PWM sign for X coil regulation (0 is positive, "
         "1 is negative);"
         "@field=TBX         @readonly=1   @descr=PWM Regulation mode on X coil (Top is 1 or "
         "Bottom is 0 regulation);"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR7;"},
        {"REG0FK844",
         "@register=REG0FK844 @addr=15 @purpose=Status;"
         "@field=PWMY[4:0]   @readonly=1   @descr=Actual PWM duty cycle value for coil Y;"
         "@field=SignY       @readonly=1   @descr=PWM sign for Y coil regulation (0 is positive, "
         "1 is negative);"
         "@field=TBY         @readonly=1   @descr=PWM Regulation mode on Y coil (Top is 1 or "
         "Bottom is 0 regulation);"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR8;"},
        {"REG1EK844",
         "@register=REG1EK844 @addr=30 @purpose=Status;"
         "@field=SHRTXNT     @readonly=1   @descr=Short circuit detected at XN pin towards supply "
         "(Top);"
         "@field=SHRTXPT     @readonly=1   @descr=Short circuit detected at XP pin towards supply "
         "(Top);"
         "@field=SHRTXNB     @readonly=1   @descr=Short circuit detected at XN pin towards ground "
         "(Bottom);"
         "@field=SHRTXPB     @readonly=1   @descr=Short circuit detected at XP pin towards ground "
         "(Bottom);"
         "@field=STEP1pin    @readonly=1   @descr=Read out of STEP1 pin logic status;"
         "@field=STEP0pin    @readonly=1   @descr=Read out of STEP0 pin logic status;"
         "@field=OPENX       @readonly=1   @descr=Open Coil X detected;"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR7A;"},
        {"REG1FK844",
         "@register=REG1FK844 @addr=31 @purpose=Status;"
         "@field=SHRTYNT     @readonly=1   @descr=Short circuit detected at YN pin towards supply "
         "(Top);"
         "@field=SHRTYPT     @readonly=1   @descr=Short circuit detected at YP pin towards supply "
         "(Top);"
         "@field=SHRTYNB     @readonly=1   @descr=Short circuit detected at YN pin towards ground "
         "(Bottom);"
         "@field=SHRTYPB     @readonly=1   @descr=Short circuit detected at YP pin towards ground "
         "(Bottom);"
         "@field=DIRpin      @readonly=1     @descr=Read out of DIR pin logic status;"
         "@field=RHBpin      @readonly=1     @descr=Read out of RHB pin logic status;"
         "@field=OPENY       @readonly=1     @descr=Open Coil Y detected;"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR8A;"},
};

// The entries stand in the order given beside VariableCount in the header; an added variable needs
// a higher count there, since more entries than VariableCount do not compile. Only the first two
// texts carry a starting value: 1000 for NXTFreqVal and 1 for BurstVal. BurstVal also states a
// range, 1 to 10000000, so its starting value is the lowest one allowed, while NXTFreqVal states
// no limits here. ERRBext and NXTPulse give just their names. The KDM20846 panel's table holds the
// same four texts, so a change meant for both panels has to be made twice.
const DefinitionText variables[VariableCount] = {
        {"NXTFreqVal", "@variable=NXTFreqVal@value=1000"},
        {"BurstVal", "@variable=BurstVal@value=1@min=1 @max=10000000"},
        {"ERRBext", "@variable=ERRBext"},
        {"NXTPulse", "@variable=NXTPulse"},
};
// clang-format on

} // namespace SpiK844Definitions
